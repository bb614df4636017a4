#!/usr/bin/env bash
# The campaign scripts without Slurm: array.sbatch run by bash as a one-task
# array, merge.py on complete, stopped and short results, and mpi.sbatch over
# stand-ins for squeue and mpirun. Exit 77 (skipped) without python3.
#   campaign_scripts.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
command -v python3 > /dev/null || { echo "SKIPPED: python3 is not installed"; exit 77; }
tmp=$(mktemp -d /tmp/tarnwick-campaign-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
array="$source/examples/slurm/array.sbatch"
merge="$source/examples/slurm/merge.py"
data="$source/tests/data/cluster"
printf '%s\n' "$data/p0282.opb" "$data/stein45.opb" "$data/pipex.opb" > "$tmp/list.txt"
# No engine: a proof of p0282 within the half second before the signal
# would move the signal to the next instance.
quick="--seed 1 --warm-start 0 --milp 0 --cdcl 0 --pb 0"

# An executable that is not there fails the task, naming the variable.
message=$(TARNWICK_SOLVE="$tmp/absent" bash "$array" "$tmp/list.txt" "$tmp/none" 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "a missing executable gave status 0"
grep -q "set TARNWICK_SOLVE" <<< "$message" || fail "the message names no variable: $message"

# A whole campaign: status 0, and a table of every listed instance.
TARNWICK_SOLVE="$build/tarnwick-solve" TARNWICK_OPTIONS="--time 0 $quick" \
  bash "$array" "$tmp/list.txt" "$tmp/whole" || fail "the whole campaign failed"
python3 "$merge" "$tmp"/whole/result-*.jsonl --list "$tmp/list.txt" > "$tmp/whole.csv" ||
  fail "merge of a whole campaign"
[ "$(tail -n +2 "$tmp/whole.csv" | wc -l)" = 3 ] || fail "$(cat "$tmp/whole.csv")"

# An instance that cannot be read: its ERROR line keeps its row, and
# merge.py names it with the reason and exits 1.
printf '%s\n' "$data/pipex.opb" "$tmp/unreadable.opb" > "$tmp/error-list.txt"
"$build/tarnwick-solve" --time 0 $quick --list "$tmp/error-list.txt" > "$tmp/error.jsonl" 2> /dev/null
python3 "$merge" "$tmp/error.jsonl" --list "$tmp/error-list.txt" > "$tmp/error.csv" 2> "$tmp/error.err"
[ $? = 1 ] || fail "merge.py of a batch with an ERROR line did not fail"
grep -q "1 instance without a result: .*unreadable.opb (ERROR: .*unreadable.opb: cannot be read" \
  "$tmp/error.err" || fail "$(cat "$tmp/error.err")"
[ "$(tail -n +2 "$tmp/error.csv" | wc -l)" = 2 ] || fail "$(cat "$tmp/error.csv")"

# SIGTERM during the first instance: its report, two "stopped" lines, a
# failed task, and merge.py names the two and exits 1.
TARNWICK_SOLVE="$build/tarnwick-solve" TARNWICK_OPTIONS="--time 100 $quick" \
  bash "$array" "$tmp/list.txt" "$tmp/stopped" &
task=$!
for _ in $(seq 100); do
  solver=$(pgrep -P "$task" tarnwick-solve) && break
  sleep 0.05
done
[ -n "${solver:-}" ] || fail "the batch did not start"
sleep 0.5
kill -TERM "$solver"
if wait "$task"; then fail "a stopped batch gave the task status 0"; fi
[ "$(grep -c '"status":"stopped"' "$tmp/stopped/result-0.jsonl")" = 2 ] ||
  fail "$(cat "$tmp/stopped/result-0.jsonl")"
python3 "$merge" "$tmp"/stopped/result-*.jsonl > "$tmp/stopped.csv" 2> "$tmp/stopped.err"
[ $? = 1 ] || fail "merge.py of a stopped batch did not fail"
grep -q "2 instances without a result: .*stein45.opb (stopped before it was solved); .*pipex.opb" \
  "$tmp/stopped.err" || fail "$(cat "$tmp/stopped.err")"
[ "$(tail -n +2 "$tmp/stopped.csv" | wc -l)" = 3 ] || fail "$(cat "$tmp/stopped.csv")"

# A listed instance without any line (a task that never ran).
echo "$data/absent.opb" >> "$tmp/list.txt"
python3 "$merge" "$tmp"/whole/result-*.jsonl --list "$tmp/list.txt" > /dev/null 2> "$tmp/short.err"
[ $? = 1 ] || fail "merge.py with an instance missing did not fail"
grep -q "1 instance without a result: .*absent.opb (no line)" "$tmp/short.err" ||
  fail "$(cat "$tmp/short.err")"
# mpi.sbatch: the limit from the job's time left (squeue's %L) or
# TARNWICK_WALL_TIME, and the job's status from mpirun's. The stand-in
# mpirun writes its command line as rank 0's report and exits with
# FAKE_STATUS.
mpi="$source/examples/slurm/mpi.sbatch"
mkdir -p "$tmp/bin" "$tmp/mpi"
# shellcheck disable=SC2016
printf '#!/bin/sh\necho "$FAKE_LEFT"\n' > "$tmp/bin/squeue"
# shellcheck disable=SC2016
printf '#!/bin/sh\nshift 3\n[ -n "$FAKE_NO_REPORT" ] || echo "$*" > "$1"\nexit "$FAKE_STATUS"\n' \
  > "$tmp/bin/mpirun"
chmod +x "$tmp/bin/squeue" "$tmp/bin/mpirun"
# time left | TARNWICK_WALL_TIME | mpirun's status | limit | the job's status
while read -r left wall from limit status; do
  [ "$wall" != - ] || wall=
  log=$(cd "$tmp/mpi" && PATH="$tmp/bin:$PATH" SLURM_JOB_ID=7 FAKE_LEFT=$left FAKE_STATUS=$from \
    TARNWICK_WALL_TIME=$wall TARNWICK_MPI=true bash "$mpi" problem.opb 2>&1)
  got=$?
  [ "$got" = "$status" ] || fail "left $left, mpirun $from: status $got, not $status: $log"
  grep -q -- "--time $limit --wall-time $limit " <<< "$log" || fail "left $left: not $limit s: $log"
done << 'CASES'
UNLIMITED - 10 300 0
1-02:03:04 - 30 93724 0
05:00 - 20 240 0
01:30 - 0 45 0
05:00 7 1 7 1
05:00 - 137 240 137
CASES
[ -z "$(ls "$tmp/mpi")" ] || fail "mpi.sbatch left $(ls "$tmp/mpi")"
# No report from rank 0: the job fails, saying so.
log=$(cd "$tmp/mpi" && PATH="$tmp/bin:$PATH" FAKE_NO_REPORT=1 FAKE_STATUS=10 TARNWICK_MPI=true \
  bash "$mpi" problem.opb 2>&1)
[ $? = 1 ] || fail "a missing report gave status 0"
grep -q "mpi.sbatch: no report .*tarnwick-mpi-local.report" <<< "$log" || fail "$log"
# An executable that is not there fails the job, naming the variable.
log=$(TARNWICK_MPI="$tmp/absent" bash "$mpi" problem.opb 2>&1)
[ $? = 127 ] || fail "a missing tarnwick-mpi gave another status: $log"
grep -q "set TARNWICK_MPI" <<< "$log" || fail "the message names no variable: $log"
echo "PASS"
