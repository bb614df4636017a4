#!/usr/bin/env bash
# Installs the build folder $1 into a temporary prefix, checks what the
# prefix holds, and builds and runs a program against the installed package.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
for program in tarnwick tarnwick-solve tarnwick-convert; do
  test -x "$prefix/bin/$program" || { echo "missing bin/$program"; exit 1; }
  test -s "$prefix/share/man/man1/$program.1" || { echo "missing the man page of $program"; exit 1; }
  "$prefix/bin/$program" --help > /dev/null
done
for header in basis_pms.h formats.h checked_result.h strategy.h run.h; do
  test -f "$prefix/include/tarnwick/$header" || { echo "missing include/tarnwick/$header"; exit 1; }
done

cmake -S "$here" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" > "$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/consumer" > "$work/build.log" || { cat "$work/build.log"; exit 1; }
out=$("$work/consumer/consumer")
if [ "$out" != "cost 2" ]; then
  echo "the consumer printed '$out', not 'cost 2'"
  exit 1
fi
echo "installed, found and linked: $out"
