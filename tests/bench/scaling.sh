#!/usr/bin/env bash
# bench/scaling.py: the figures of a hand-made results file (speed-ups, an
# instance that never reaches the single-job cost, the scores and the
# complete solvers' row), then a real run on a one-instance folder whose
# tables --from-json makes again, and the flip-rate comparison.
# $1: the build folder, $2: the source folder, $3: the Python interpreter.
set -euo pipefail
build=$1
source=$2
python=${3:-python3}
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-scaling-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$1"
  shift
  cat "$@"
  exit 1
}

# a.opb: the 2-job run reaches the single-job cost at 0.5 s against 2 s;
# b.opb: the single-job cost at once (0.000 counts as 0.001), the 2-job run
# never.
cat > "$work/fixture.json" << 'JSON'
{"mode": "scaling",
 "settings": {"solver": "tarnwick-solve", "version": "fixture", "revision": "", "wall": 4,
  "cpu_time": 2147483647, "seed": 1, "jobs": [1, 2], "cores": 2, "pin": false, "extra": [],
  "command": "fixture", "folders": [],
  "machine_at_start": {"nproc": 2, "load_average": [0, 0, 0], "date": "today"},
  "machine_at_end": {"nproc": 2, "load_average": [0, 0, 0], "date": "today"}},
 "instances": [
  {"folder": "set", "rel": "opb/a.opb", "best": 10, "complete": 20, "offset": 0},
  {"folder": "set", "rel": "opb/b.opb", "best": 5, "complete": 5, "offset": 0}],
 "runs": [
  {"folder": "set", "rel": "opb/a.opb", "jobs": 1, "cost": 10, "failed": false, "note": "",
   "stopped_by": "wall-time limit", "trace": [[0.1, 0.1, 30, "search"], [2.0, 2.0, 10, "search"]]},
  {"folder": "set", "rel": "opb/b.opb", "jobs": 1, "cost": 5, "failed": false, "note": "",
   "stopped_by": "wall-time limit", "trace": [[0.0, 0.0, 5, "cbc"]]},
  {"folder": "set", "rel": "opb/a.opb", "jobs": 2, "cost": 9, "failed": false, "note": "",
   "stopped_by": "wall-time limit", "trace": [[0.4, 0.5, 10, "search"], [1.0, 1.0, 9, "search"]]},
  {"folder": "set", "rel": "opb/b.opb", "jobs": 2, "cost": 7, "failed": false, "note": "",
   "stopped_by": "wall-time limit", "trace": [[0.3, 0.3, 7, "search"]]}]}
JSON
"$python" "$source/bench/scaling.py" --from-json "$work/fixture.json" --plot "$work/f.png" \
  > "$work/fixture.md" 2> "$work/fixture.err" || fail "the fixture's tables failed" "$work/fixture.err"
for line in \
  "| best complete solver per instance | 0.762 | 0.762 | | | | | | |" \
  "| 1 | 1.000 (2) | 1.000 | 1.00 | 1.00 | 2001.00 | 0 of 2 | 0 | 0 |" \
  "| 2 | 0.875 (2) | 0.875 | 2.00 | 4.00 | 4.00 | 1 of 2 | 0 | 0 |" \
  "| set/opb/a.opb | 9 | 10 | 1.000 | 0.500 | 4.00 | 8.00 | wall-time limit |  |" \
  "| set/opb/b.opb | 7 | 5 | 0.750 | - | - | - | wall-time limit |  |"; do
  grep -qxF -- "$line" "$work/fixture.md" || fail "missing: $line" "$work/fixture.md"
done

. "$source/tests/bench/stein27_folder.sh"
stein27_folder "$work/set" "$source"
# The single-job run, then the 2-job one added to its results by --resume.
for jobs in 1 "1 2 --resume"; do
  # shellcheck disable=SC2086
  "$python" "$source/bench/scaling.py" --solver "$build/tarnwick-solve" --instances "$work/set" \
    --jobs $jobs --wall 1 --cores 2 --out "$work/run" --plot "$work/run.png" -- --warm-start 0 \
    > "$work/run.md" 2> "$work/run.err" || fail "the run failed" "$work/run.md" "$work/run.err"
done
grep -q "^1 runs of 1 instances" "$work/run.err" || fail "--resume ran again" "$work/run.err"
sed -n '/^### 2 jobs/,$p' "$work/run.md" |
  grep -q "^| set/opb/stein27.opb | 18 | 18 | 1.000 | [0-9.]* | [0-9.]* |" ||
  fail "no speed-up of the 2-job run" "$work/run.md"
grep -qF "| set/opb/stein27.opb | 18 | 18 | 1.000 |" "$work/run.md" ||
  fail "stein27 without its checked cost" "$work/run.md"
"$python" "$source/bench/scaling.py" --from-json "$work/run/scaling.json" --plot "$work/again.png" \
  > "$work/again.md" 2> /dev/null
diff "$work/run.md" "$work/again.md" || fail "--from-json made other tables" /dev/null
if "$python" -c "import matplotlib" 2> /dev/null; then
  test -s "$work/run.png" && test -s "$work/again.png" && test -s "$work/f.png" ||
    fail "a plot is missing" "$work/run.err"
fi

"$python" "$source/bench/scaling.py" --messages --solver "$build/tarnwick-solve" \
  --instance "$work/set/opb/stein27.opb" --jobs 2 --wall 1 --repeat 1 --out "$work/messages" \
  -- --pure > "$work/messages.md" 2> "$work/messages.err" ||
  fail "the flip-rate comparison failed" "$work/messages.err"
grep -q "^| stein27.opb | 2 | [0-9]" "$work/messages.md" || fail "no rates" "$work/messages.md"
grep -q "^2 jobs: exchange/independent .*: [0-9]" "$work/messages.md" ||
  fail "no ratio" "$work/messages.md"
