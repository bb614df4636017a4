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
pids=()
for name in "${targets[@]}"; do
  mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
  "$build/fuzz/fuzz_$name" -seed="$seed" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/artifacts/$name/" \
    "$build/corpus/$name" "fuzz/corpus/$name" >"$build/explore_$name.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  name="${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz_$name: nothing found in $seconds s"
  else
    failed=1
    echo "fuzz_$name: FOUND (seed $seed); log $build/explore_$name.log, input in $build/artifacts/$name/"
    tail -40 "$build/explore_$name.log"
  fi
done
exit "$failed"
