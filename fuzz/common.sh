# Sourced by fuzz/run.sh and fuzz/explore.sh with the target names (or none
# for every target) as arguments: builds the fuzz targets with clang
# (libFuzzer, ASan, UBSan) in $build (default build-fuzz/), sets `targets`
# and the sanitizers' options.
build="${TARNWICK_FUZZ_BUILD:-build-fuzz}"
CC=clang CXX=clang++ cmake -S . -B "$build" -DTARNWICK_FUZZ=ON -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithAsserts -DCMAKE_CXX_FLAGS_RELWITHASSERTS="-O1 -g" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

pids=()
# Starts fuzz_NAME in the background on its working corpus and its seed
# corpus, its output in $build/KIND_NAME.log, with the libFuzzer options
# given after NAME and KIND.
start_target() {
  local name="$1" kind="$2"
  shift 2
  mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
  "$build/fuzz/fuzz_$name" "$@" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name/" \
    "$build/corpus/$name" "fuzz/corpus/$name" >"$build/${kind}_$name.log" 2>&1 &
  pids+=($!)
}

# Waits for every started target and says how each ended (KIND as given to
# start_target, then the texts for a clean end and for a find); exits with
# 1 when any target failed.
finish_targets() {
  local kind="$1" ok="$2" found="$3" failed=0
  for i in "${!targets[@]}"; do
    local name="${targets[$i]}"
    if wait "${pids[$i]}"; then
      echo "fuzz_$name: $ok"
    else
      failed=1
      echo "fuzz_$name: $found; log $build/${kind}_$name.log, input in $build/artifacts/$name/"
      tail -40 "$build/${kind}_$name.log"
    fi
  done
  exit "$failed"
}
