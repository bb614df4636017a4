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
for name in "${targets[@]}"; do
  # A fresh working corpus each time: what an earlier run found must not
  # change this run's inputs.
  rm -rf "$build/corpus/$name"
  start_target "$name" fuzz -seed=1 -runs="$runs"
done
finish_targets fuzz "ok, corpus replayed and $runs inputs from seed 1" "FAILED (seed 1, $runs inputs)"
