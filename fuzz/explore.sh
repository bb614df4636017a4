#!/usr/bin/env bash
# Long random fuzzing, for developers (CI runs the reproducible fuzz/run.sh):
#
#   fuzz/explore.sh [SECONDS] [TARGET...]     (default 600 seconds, every target)
#
# The target `engines` (also part of "every target") is no libFuzzer target:
# it runs the complete engines' claims test (generated instances with
# coefficients of 10^9 to 10^18 against brute force) in a Release build in
# build-explore/, 64 new seeds at a time from the clock's, until SECONDS
# pass; a wrong claim names its magnitude and seed in
# build-explore/engines.log. Add such a seed to the test's table.
#
# Each target starts from its seed corpus and what earlier explorations kept
# in build-fuzz/corpus/NAME, with a seed from the clock (printed). A find is
# saved as build-fuzz/artifacts/NAME/crash-...: fix the fault, then copy the
# input into fuzz/corpus/NAME and add its case to the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true
engines=0
fuzz_targets=()
for name in "$@"; do
  if [ "$name" = engines ]; then engines=1; else fuzz_targets+=("$name"); fi
done
[ $# -eq 0 ] && engines=1
seed="$(date +%s)"
echo "seed $seed"

# Engine claims, in the background beside the fuzz targets.
engines_pid=""
if [ "$engines" -eq 1 ]; then
  cmake -S . -B build-explore -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-explore -j4 --target tarnwick_engines_tests >/dev/null
  (
    end=$(($(date +%s) + seconds))
    first="$seed"
    : >build-explore/engines.log
    while [ "$(date +%s)" -lt "$end" ]; do
      if ! TARNWICK_CLAIMS_SEED="$first" TARNWICK_CLAIMS_SEEDS=64 \
        build-explore/tests/tarnwick_engines_tests \
        --gtest_filter=ExactClaims.NoWrongClaimAtLargeMagnitudes >>build-explore/engines.log 2>&1; then
        exit 1
      fi
      first=$((first + 64))
    done
  ) &
  engines_pid=$!
fi
if [ $# -gt 0 ] && [ ${#fuzz_targets[@]} -eq 0 ]; then
  if wait "$engines_pid"; then echo "engines: nothing found in $seconds s"; exit 0; fi
  echo "engines: FOUND; see build-explore/engines.log"; exit 1
fi

source fuzz/common.sh "${fuzz_targets[@]}"
for name in "${targets[@]}"; do
  start_target "$name" explore -seed="$seed" -max_total_time="$seconds"
done
if [ -n "$engines_pid" ]; then
  if wait "$engines_pid"; then
    echo "engines: nothing found in $seconds s"
  else
    echo "engines: FOUND; see build-explore/engines.log"
    trap 'exit 1' EXIT # whatever the fuzz targets say
  fi
fi
finish_targets explore "nothing found in $seconds s" "FOUND (seed $seed)"
