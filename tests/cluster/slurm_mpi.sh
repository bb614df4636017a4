#!/usr/bin/env bash
# The MPI example on a private single-node Slurm (private_slurm.sh), two
# ranks on a small instance, in two jobs at once: one that ends at its own
# wall time, and one that scancel stops, as Slurm's time limit does, with
# SIGTERM to every process of the job. Each log must hold one answer that
# check_competition.py confirms from the file, and each job end as it
# should. Exit 77 (skipped) when Slurm or mpirun cannot run here.
#   slurm_mpi.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
# shellcheck source-path=SCRIPTDIR source=private_slurm.sh
source "$source/tests/cluster/private_slurm.sh"
[ -x "$build/tarnwick-mpi" ] || skip "tarnwick-mpi is not built (no MPI found by CMake)"
command -v mpirun > /dev/null || skip "mpirun is not installed"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
# Open MPI's plugins keep allocations to the end that LeakSanitizer reports
# as leaks, in a sanitized build; the other checks stay on.
case ${ASAN_OPTIONS:-} in *detect_leaks=0*) ;; *) export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" ;; esac
why=$(mpirun -np 1 true 2>&1) || skip "mpirun cannot run here: $(tail -3 <<< "$why")"
slurm_start

instance="$source/tests/data/cluster/p0282.opb"
export TARNWICK_MPI="$build/tarnwick-mpi"
# job NAME WALL_TIME OPTIONS: submits the script in a folder of its own.
job() {
  mkdir -p "$slurm_dir/$1"
  TARNWICK_WALL_TIME=$2 TARNWICK_OPTIONS="--seed 1 --warm-start 0 $3" \
    sbatch --parsable --ntasks=2 --chdir="$slurm_dir/$1" --output="$slurm_dir/$1/log.txt" \
    "$source/examples/slurm/mpi.sbatch" "$instance"
}
# answer NAME JOB: the log's answer is confirmed, from both ranks, and the
# script cleaned up after itself.
answer() {
  local log="$slurm_dir/$1/log.txt"
  python3 "$source/tests/cluster/check_competition.py" "$instance" "$log" ||
    fail "$1: $(grep -v '^v' "$log")"
  grep -q "jobs 2$" "$log" || fail "$1: not the allocation's two ranks: $(grep -v '^v' "$log")"
  [ -s "$slurm_dir/$1/solution-$2.res" ] || fail "$1: no solution file"
  [ ! -e "$slurm_dir/$1/tarnwick-mpi-$2.report" ] || fail "$1: the report file was left behind"
}

# No engine that could prove the optimum in either job, so that neither ends
# before its limit on a fast machine: the one that ends must reach its wall
# time, and the stopped one must still be running when scancel comes.
ends=$(job ends 2 "--milp 0 --cdcl 0 --pb 0") || fail "sbatch refused the job that ends"
stopped=$(job stopped 60 "--milp 0 --cdcl 0 --pb 0") || fail "sbatch refused the job to stop"
# Stopped once rank 0 holds a verified improvement (it writes the solution
# file then).
for _ in $(seq 100); do
  [ -s "$slurm_dir/stopped/solution-$stopped.res" ] && break
  [ -n "$(squeue -h -j "$stopped" 2> /dev/null)" ] || break
  sleep 0.2
done
[ -s "$slurm_dir/stopped/solution-$stopped.res" ] ||
  fail "the job to stop has no solution (within 20 s): $(cat "$slurm_dir/stopped/log.txt")"
scancel "$stopped"
slurm_wait "$ends" 30 || fail "the job did not end within 30 s"
slurm_wait "$stopped" 30 || fail "the stopped job did not end within 30 s"

state=$(slurm_state "$ends")
[ "$state" = "COMPLETED 0:0" ] || fail "the job ended as $state: $(grep -v '^v' "$slurm_dir/ends/log.txt")"
answer ends "$ends"
# Its processor limit is its wall time too: on an idle machine either may
# come first, and both are the run ending at its own limit.
grep -Eq "stopped by: *(wall-)?time limit" "$slurm_dir/ends/log.txt" || fail "not at its limit"

state=$(slurm_state "$stopped")
[ "${state%% *}" = CANCELLED ] || fail "the stopped job ended as $state"
answer stopped "$stopped"
grep -q "stopped by: *signal" "$slurm_dir/stopped/log.txt" || fail "not stopped by the signal"
grep -v '^v' "$slurm_dir"/*/log.txt
echo "PASS"
