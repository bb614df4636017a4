#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz/
# and runs every target, all at once, reproducibly: each replays its seed
# corpus fuzz/corpus/NAME and then makes a fixed number of inputs from a
# fixed seed, so that one commit always gets one verdict.
#
#   fuzz/run.sh [RUNS] [TARGET...]     (default 20000 inputs, every target)
#
# A crash, leak, timeout, excess memory or sanitizer report fails the
# script; the input is saved as build-fuzz/artifacts/NAME/crash-... (copy it
# into fuzz/corpus/NAME once the fault is fixed). Long random fuzzing is
# fuzz/explore.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-20000}"
shift || true
source fuzz/common.sh "$@"
pids=()
for name in "${targets[@]}"; do
  # A fresh working corpus each time: what an earlier run found must not
  # change this run's inputs.
  rm -rf "$build/corpus/$name"
  mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
  "$build/fuzz/fuzz_$name" -seed=1 -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/artifacts/$name/" \
    "$build/corpus/$name" "fuzz/corpus/$name" >"$build/fuzz_$name.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  name="${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz_$name: ok, corpus replayed and $runs inputs from seed 1"
  else
    failed=1
    echo "fuzz_$name: FAILED (seed 1, $runs inputs); log $build/fuzz_$name.log, input in $build/artifacts/$name/"
    tail -40 "$build/fuzz_$name.log"
  fi
done
exit "$failed"
