#!/usr/bin/env bash
# A campaign as a Slurm job array: every task takes its slice of a list of
# instances (one path per line) and writes one JSON line per instance.
#
#   sbatch --array=0-9 examples/slurm/array.sbatch instances.txt results/
#   python3 examples/slurm/merge.py results/*.jsonl --optima optima.txt > table.csv
#
# Environment: TARNWICK_SOLVE (the executable, e.g. build/tarnwick-solve;
# default: tarnwick-solve on PATH), TARNWICK_OPTIONS (extra options, e.g.
# "--time 60 --seed 1"). The array's size decides the slices: task i of n
# takes lines i, i+n, i+2n, ... A task fails (its exit status is not 0) when
# the executable is not found, when an instance cannot be read, and when a
# signal stops the batch; merge.py --list names what is missing.
#SBATCH --job-name=tarnwick-array
#SBATCH --cpus-per-task=1
#SBATCH --output=tarnwick-array-%A_%a.log
set -euo pipefail
list=${1:?usage: array.sbatch LIST OUTDIR}
outdir=${2:?usage: array.sbatch LIST OUTDIR}
solve=${TARNWICK_SOLVE:-tarnwick-solve}
if ! command -v "$solve" > /dev/null; then
  echo "array.sbatch: $solve not found: set TARNWICK_SOLVE to the tarnwick-solve executable" >&2
  exit 127
fi
task=${SLURM_ARRAY_TASK_ID:-0}
count=${SLURM_ARRAY_TASK_COUNT:-1}
# Tasks need not start at 0: slice by the position within the array.
first=${SLURM_ARRAY_TASK_MIN:-0}
index=$((task - first))
mkdir -p "$outdir"
slice="$outdir/slice-$task.txt"
grep -v -e '^[[:space:]]*$' -e '^[[:space:]]*#' "$list" |
  awk -v n="$count" -v i="$index" '(NR - 1) % n == i' > "$slice"
# One JSON line per instance; the batch goes on past an instance it cannot
# read (its line says why) and stops at SIGTERM with the report of the
# instance under way and a "stopped" line for each one after it. Its exit
# status is the task's.
# shellcheck disable=SC2086
"$solve" ${TARNWICK_OPTIONS:-} --list "$slice" > "$outdir/result-$task.jsonl"
