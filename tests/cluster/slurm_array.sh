#!/usr/bin/env bash
# The job-array example on a private single-node Slurm (private_slurm.sh):
# three instances, one JSON line each, merged into a table of three
# verified rows. Exit 77 (skipped) when Slurm cannot run.
#   slurm_array.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
# shellcheck source-path=SCRIPTDIR source=private_slurm.sh
source "$source/tests/cluster/private_slurm.sh"
slurm_start
tmp=$slurm_dir
mkdir -p "$tmp/out"

data="$source/tests/data/cluster"
printf '%s\n' "$data/p0282.opb" "$data/stein45.opb" "$data/pipex.opb" > "$tmp/list.txt"
export TARNWICK_SOLVE="$build/tarnwick-solve"
export TARNWICK_OPTIONS="--time 1 --seed 1 --warm-start 0"
job=$(sbatch --parsable --array=0-1 --chdir="$tmp" --output="$tmp/out/log-%a.txt" \
  "$source/examples/slurm/array.sbatch" "$tmp/list.txt" "$tmp/out") || fail "sbatch refused the job"
slurm_wait "$job" 60 || fail "the array did not end within 60 s"
states=$(slurm_state "$job")
[ "$(grep -c -x 'COMPLETED 0:0' <<< "$states")" = 2 ] || fail "the tasks ended as: $states"

python3 "$source/examples/slurm/merge.py" "$tmp"/out/result-*.jsonl --optima "$data/optima.txt" \
  > "$tmp/table.csv" || fail "merge"
cat "$tmp/table.csv"
rows=$(tail -n +2 "$tmp/table.csv" | wc -l)
verified=$(tail -n +2 "$tmp/table.csv" | awk -F, '$3 == "True" && $4 != ""' | wc -l)
[ "$rows" = 3 ] && [ "$verified" = 3 ] || fail "$rows rows, $verified verified"
echo "PASS"
