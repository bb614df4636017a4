#!/usr/bin/env bash
# Installs the build folder $1 into a temporary prefix, checks what the
# prefix holds, and builds and runs a program against the installed package
# with the compiler $2 and the flags $3 the libraries were built with (a
# sanitized build's libraries need the sanitizers' runtime).
set -euo pipefail
build=$1
compiler=${2:-c++}
flags=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
programs="tarnwick tarnwick-solve tarnwick-convert"
# tarnwick-mpi where the build has it (MPI found); not run here, since MPI's
# own allocations read as leaks to a sanitized build.
if [ -x "$build/tarnwick-mpi" ]; then programs="$programs tarnwick-mpi"; fi
for program in $programs; do
  test -x "$prefix/bin/$program" || { echo "missing bin/$program"; exit 1; }
  test -s "$prefix/share/man/man1/$program.1" || { echo "missing the man page of $program"; exit 1; }
  if [ "$program" != tarnwick-mpi ]; then "$prefix/bin/$program" --help > /dev/null; fi
done
for header in basis_pms.h formats.h checked_result.h strategy.h run.h; do
  test -f "$prefix/include/tarnwick/$header" || { echo "missing include/tarnwick/$header"; exit 1; }
done

cmake -S "$here" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/consumer" > "$work/build.log" || { cat "$work/build.log"; exit 1; }
out=$("$work/consumer/consumer")
if [ "$out" != "cost 2" ]; then
  echo "the consumer printed '$out', not 'cost 2'"
  exit 1
fi
echo "installed, found and linked: $out"
