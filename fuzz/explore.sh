#!/usr/bin/env bash
# Long random fuzzing, for developers (CI runs the reproducible fuzz/run.sh):
#
#   fuzz/explore.sh [SECONDS] [TARGET...]     (default 600 seconds, every target)
#
# Each target starts from its seed corpus and what earlier explorations kept
# in build-fuzz/corpus/NAME, with a seed from the clock (printed). A find is
# saved as build-fuzz/artifacts/NAME/crash-...: fix the fault, then copy the
# input into fuzz/corpus/NAME and add its case to the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true
source fuzz/common.sh "$@"
seed="$(date +%s)"
echo "seed $seed"
for name in "${targets[@]}"; do
  start_target "$name" explore -seed="$seed" -max_total_time="$seconds"
done
finish_targets explore "nothing found in $seconds s" "FOUND (seed $seed)"
