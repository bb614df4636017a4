#!/usr/bin/env bash
# bench/quality.py --traces on a one-instance folder, then bench/plot.py on
# its traces: both pictures are made, and the profile's final score is the
# mean score quality.py reports. $1: the build folder, $2: the source
# folder. Skipped (77) without matplotlib.
set -euo pipefail
build=$1
source=$2
python=${3:-python3}
"$python" -c "import matplotlib" 2> /dev/null || { echo "no matplotlib: skipped"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-plot-XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$source/tests/bench/stein27_folder.sh"
stein27_folder "$work/set" "$source"
"$python" "$source/bench/quality.py" --solver "$build/tarnwick-solve" --limit 1 --parallel 1 \
  --instances "$work/set" --traces "$work/traces" -- --pure > "$work/quality.txt"
trace="$work/traces/set__opb__stein27.opb.csv"
test -s "$trace" || { echo "no trace $trace"; cat "$work/quality.txt"; exit 1; }
grep -q '"cpu_seconds": 1' "${trace%.csv}.end" || { echo "no end of the run beside the trace"; exit 1; }
"$python" "$source/bench/plot.py" cost "$trace" --limit 1 -o "$work/cost.png"
"$python" "$source/bench/plot.py" profile --instances "$work/set" --traces "$work/traces" \
  --limit 1 -o "$work/profile.png" > "$work/profile.txt"
test -s "$work/cost.png" && test -s "$work/profile.png" || { echo "a picture is missing"; exit 1; }
expected=$(sed -n 's/^mean score \([0-9.]*\) over.*/\1/p' "$work/quality.txt")
actual=$(sed -n 's/.*: mean score \([0-9.]*\) at .*/\1/p' "$work/profile.txt")
if [ -z "$expected" ] || [ "$expected" != "$actual" ]; then
  echo "quality.py's mean score '$expected', the profile's at the limit '$actual'"
  cat "$work/quality.txt" "$work/profile.txt"
  exit 1
fi
