#!/usr/bin/env bash
# tarnwick-mpi at 1, 2, 4 ... ranks, cooperation on and off: per instance
# the verified cost, the time of the best, flips per second per rank and the
# score (optimum + 1) / (cost + 1) where an optimum is given.
#   bench/scaling.sh BUILD SECONDS "RANKS..." OPTIMA INSTANCE...
# OPTIMA: lines "NAME COST" (examples/slurm/merge.py reads the same file).
# TARNWICK_OPTIONS: more options for every run, e.g. "--warm-start 0" so
# that the ranks' start does not depend on how far the complete solver got.
set -euo pipefail
build=$1 seconds=$2 ranks=$3 optima=$4
shift 4
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
printf 'instance\tranks\tcooperation\tcost\ttime_of_best\tflips_per_s_per_rank\tscore\n'
for instance in "$@"; do
  name=$(basename "$instance")
  optimum=$(awk -v n="$name" '$1 == n { print $2 }' "$optima")
  for n in $ranks; do
    for mode in on off; do
      [ "$n" = 1 ] && [ "$mode" = on ] && continue
      extra=()
      [ "$mode" = off ] && extra=(--no-cooperation)
      # shellcheck disable=SC2086
      line=$(mpirun -np "$n" --oversubscribe "$build/tarnwick-mpi" "${extra[@]}" --seed 1 \
        ${TARNWICK_OPTIONS:-} \
        --time "$seconds" --output json --no-solution "$instance" 2> /dev/null | head -1)
      python3 - "$line" "$name" "$n" "$mode" "$optimum" << 'PY'
import json, sys
j = json.loads(sys.argv[1]); name, n, mode, opt = sys.argv[2:6]
cost = j["cost"] if j["verified"] else None
fps = j["flips_per_second"] / int(n) if j["flips_per_second"] else None
score = ""
if cost is not None and opt:
    o = int(opt); shift = max(0, -min(cost, o))
    score = "%.4f" % ((o + shift + 1) / (cost + shift + 1))
print("\t".join(str(x) for x in [name, n, mode if n != "1" else "-", cost, j["time_of_best"],
                                 "%.3g" % fps if fps else "-", score]))
PY
    done
  done
done
