#!/usr/bin/env bash
# The whole test suite twice: in the normal build (build/), where it
# includes the Python module's tests (pytest, the ctest test "python"), and
# with AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/),
# which leaves the module out; then
# every fuzz target, reproducibly: its corpus replayed and
# TARNWICK_FUZZ_RUNS inputs from a fixed seed (default 20000, 0 skips them).
# Any failure, sanitizer report included, ends the script with a non-zero
# status.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
cmake -S . -B build
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# Debug information for readable reports; -O1 keeps the run quick.
cmake -S . -B build-sanitize -DTARNWICK_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithAsserts \
  -DCMAKE_CXX_FLAGS_RELWITHASSERTS="-O1 -g"
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
fuzz_runs="${TARNWICK_FUZZ_RUNS:-20000}"
if [ "$fuzz_runs" -gt 0 ]; then
  fuzz/run.sh "$fuzz_runs"
fi
