#!/bin/sh
# Builds tarnwick-bench, generates the fixed list of instances and measures
# them; with --baseline REV (once or more), also builds the core of commit
# REV with the same bench tool and prints every table and the ratios of the
# current tree over each (measured in one run on one machine, so the ratios
# are fair).
#
#   bench/run.sh [--build DIR] [--baseline REV] [--flips N] [--seed S]
#                [--quick] [--shared DIR] [--only PATTERN] [--repeat R]
#                [--cpu N]
#
#   --build DIR     work folder (default build-bench): builds, instances, tables
#   --baseline REV  also measure the core of REV (commits that predate the
#                   bench tool get bench/baseline-instrumentation.patch, which
#                   adds only the flip budget and the counters)
#   --flips N       flips per instance (default 100000)
#   --quick         only the 1-million-literal instances
#   --shared DIR    also measure every instance file under DIR (OPB, WBO,
#                   WCNF, compressed or not), converted to native files
#   --only PATTERN  only instances whose name matches the shell pattern
#   --repeat R      run every measurement R times and keep the fastest
#   --cpu N         measure on processor N alone (taskset), which steadies
#                   the rates on a shared machine; the builds use them all
set -eu

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=build-bench
baseline=
flips=100000
seed=1
quick=0
shared=
only='*'
repeat=1
cpu=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --baseline) baseline="$baseline $2"; shift 2 ;;
    --flips) flips=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --quick) quick=1; shift ;;
    --shared) shared=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
mkdir -p "$build"
build=$(cd "$build" && pwd)
# BENCH_JOBS caps the parallel build jobs on a shared machine.
jobs=${BENCH_JOBS:-$(nproc 2>/dev/null || echo 4)}

configure_and_build() {  # source-dir build-dir
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF >/dev/null
  cmake --build "$2" -j"$jobs" >/dev/null
}

echo "building the current tree" >&2
configure_and_build "$repo" "$build/current"

# Every baseline builds in its own folder, named by its revision.
for rev in $baseline; do
  echo "building the core of $rev" >&2
  src="$build/baseline-$rev-src"
  rm -rf "$src"
  mkdir -p "$src"
  git -C "$repo" archive "$rev" | tar -x -C "$src"
  if [ ! -f "$src/bench/tarnwick_bench.cpp" ]; then
    (cd "$src" && patch -s -p1 <"$here/baseline-instrumentation.patch")
    mkdir -p "$src/bench"
    cp "$here/CMakeLists.txt" "$here/tarnwick_bench.cpp" "$here/gen_instances.cpp" "$src/bench/"
  fi
  configure_and_build "$src" "$build/baseline-$rev"
done

# The fixed list: name, shape, literals, row length (0: the shape's default).
list="clause-1m clause 1000000 0
card-1m card 1000000 100
knap-1m knap 1000000 0
cover-1m cover 1000000 0"
if [ "$quick" = 0 ]; then
  list="$list
clause-10m clause 10000000 0
card-10m card 10000000 2000
cardlong-10m card 10000000 100000
knap-10m knap 10000000 0
cover-10m cover 10000000 0"
fi

mkdir -p "$build/instances"
files=
long=
echo "$list" | while read -r name shape lits row; do
  f="$build/instances/$name.pb"
  if [ ! -s "$f" ]; then
    echo "generating $name" >&2
    if [ "$row" = 0 ]; then
      "$build/current/tarnwick-gen" "$shape" "$lits" 1 >"$f.tmp"
    else
      "$build/current/tarnwick-gen" "$shape" "$lits" 1 "$row" >"$f.tmp"
    fi
    mv "$f.tmp" "$f"
  fi
done
for name in $(echo "$list" | cut -d' ' -f1); do
  case "$name" in $only) ;; *) continue ;; esac
  case "$name" in
    cardlong-*) long="$long $build/instances/$name.pb" ;;
    *) files="$files $build/instances/$name.pb" ;;
  esac
done
# OPB forms of two generated instances, for the OPB reader's rate (a core
# without the OPB reader reports them as failed).
for name in clause-1m knap-1m; do
  [ "$quick" = 0 ] && name=${name%-1m}-10m
  case "$name.opb" in $only) ;; *) continue ;; esac
  f="$build/instances/$name.opb"
  if [ ! -s "$f" ]; then
    "$build/current/tarnwick-convert" "$build/instances/$name.pb" "$f.tmp.opb" >/dev/null
    mv "$f.tmp.opb" "$f"
  fi
  files="$files $f"
done
# Shared instances in native form (converted by the current build), so that
# every core can read them.
if [ -n "$shared" ]; then
  mkdir -p "$build/shared"
  for f in $(find "$shared" -type f \( -name '*.opb' -o -name '*.wbo' -o -name '*.wcnf' -o -name '*.xz' \) | sort); do
    name=$(basename "$f")
    case "$name" in $only) ;; *) continue ;; esac
    n="$build/shared/${name%.xz}.pb"
    [ -s "$n" ] || "$build/current/tarnwick-convert" "$f" "$n" >/dev/null || continue
    files="$files $n"
  done
fi

# One row per instance and build: the builds take turns instance by
# instance (so that a change in the machine's load hits both alike), and of
# --repeat runs the one with the highest flip rate is kept.
row() {  # build-dir file flips
  if [ -n "$cpu" ]; then
    taskset -c "$cpu" "$1/tarnwick-bench" "$2" --flips "$3" --seed "$seed" | tail -n 1
  else
    "$1/tarnwick-bench" "$2" --flips "$3" --seed "$seed" | tail -n 1
  fi
}
builds="current"
for rev in $baseline; do builds="$builds baseline-$rev"; done
for b in $builds; do : >"$build/$b.rows"; done
for f in $files $long; do
  n=$flips
  r=0
  while [ "$r" -lt "$repeat" ]; do
    for b in $builds; do row "$build/$b" "$f" "$n" >>"$build/$b.rows" || true; done
    r=$((r + 1))
  done
done
for b in $builds; do
  {
    # Each build's own header: an older bench tool has fewer columns.
    "$build/$b/tarnwick-bench" /dev/null --flips 1 2>/dev/null | head -n 1 || true
    awk '{ if (!($1 in best) || ($2 != "failed" && $10 + 0 > best[$1] + 0)) { best[$1] = $10; line[$1] = $0 }
           if (!($1 in order)) { order[$1] = n++ ; names[n - 1] = $1 } }
         END { for (i = 0; i < n; i++) print line[names[i]] }' "$build/$b.rows"
  } >"$build/$b.table"
  echo "== $b"
  cat "$build/$b.table"
done
for rev in $baseline; do
  echo "== ratios, current over baseline $rev (flips/s, parse MB/s and load: higher is better; B/lit: lower is better)"
  awk '
    # A ratio of two figures, "-" where either is too small to be measured
    # (a parse or load under 2 ms).
    function ratio(a, b) { return (a >= 0.002 && b >= 0.002) ? sprintf("x%.2f", a / b) : "-" }
    # Columns are found by their names in each table header, since an older
    # bench tool prints fewer of them.
    FNR == 1 { file++; for (i = 1; i <= NF; i++) col[file, $i] = i; next }
    file == 1 {
      for (i = 1; i <= NF; i++) v[i] = $i
      b[$1, 2] = $2; b[$1, 4] = v[col[1, "parse_s"]]; b[$1, 5] = v[col[1, "MB/s"]]
      b[$1, 6] = v[col[1, "build_s"]]; b[$1, 8] = v[col[1, "B/lit"]]; b[$1, 10] = v[col[1, "flips/s"]]
      b[$1, 12] = v[col[1, "lits/flip"]]; b[$1, 19] = v[col[1, "checksum"]]
      seen[$1] = 1; next
    }
    file == 2 {
      printf "%-28s ", $1
      if ($2 == "failed") { print "(current failed)"; next }
      if (!seen[$1] || b[$1, 2] == "failed") {
        printf "baseline failed; current %.0f flips/s, %.1f B/lit\n", $10, $8; next }
      same = ($19 == b[$1, 19]) ? "same" : "DIFFERENT"
      # A search that ended before the budget (a zero penalty) made too few
      # flips for a rate: its row says so and the mean leaves it out.
      if ($9 + 0 < want + 0) {
        printf "ended after %d flips, no rate compared; B/lit x%.2f checksum %s\n", $9, $8 / b[$1, 8], same
        next
      }
      # Visits per flip of both builds and the useful share of those of the
      # current build (the same flips have the same useful visits).
      useful = ($12 > 0 && $13 != "-") ? sprintf("%.0f%%", 100 * $13 / $12) : "-"
      parse = ($4 >= 0.002 && b[$1, 4] >= 0.002) ? sprintf("x%.2f", $5 / b[$1, 5]) : "-"
      printf "flips/s x%-8.2f parse MB/s %-7s load %-7s B/lit x%-6.2f lits/flip %.1f -> %.1f (useful %s) checksum %s\n",
        $10 / b[$1, 10], parse, ratio(b[$1, 4] + b[$1, 6], $4 + $6), $8 / b[$1, 8],
        b[$1, 12], $12, useful, same
      if (b[$1, 10] > 0 && $10 > 0) { logsum += log($10 / b[$1, 10]); counted++ }
    }
    END { if (counted > 0) printf "geometric mean of flips/s ratios over %d instances: x%.2f\n", counted, exp(logsum / counted) }
    ' want="$flips" "$build/baseline-$rev.table" "$build/current.table"
done
