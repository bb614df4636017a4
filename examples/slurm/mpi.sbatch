#!/usr/bin/env bash
# One hard instance on several nodes: tarnwick-mpi with one rank per task
# (a task per core), the ranks sharing their best.
#
#   sbatch --nodes=4 --ntasks-per-node=32 --time=01:00:00 \
#       examples/slurm/mpi.sbatch problem.opb
#
# Open MPI's mpirun starts the ranks inside the allocation: it reads the
# nodes and tasks from Slurm and starts its daemons on the other nodes with
# srun, so that Slurm's MPI plugins (MpiDefault, srun --mpi) do not matter.
# The nodes share the working folder (or rank 0 runs on the script's node,
# Open MPI's default).
#
# --wall-time stops every rank a minute before Slurm's limit, so that the
# run ends on its own with its whole report. Should Slurm stop the job
# first (its limit, scancel), it sends SIGTERM to every process of the job:
# rank 0 then writes its report with the best verified assignment at once,
# and the script, which outlives the signal, copies it into the log when
# mpirun has ended. The report goes to tarnwick-mpi-JOB.report while the
# run lasts rather than through mpirun, which after a signal reads no more
# of the ranks' output before it kills them. solution-JOB.res is kept up
# during the run in any case.
#
# Environment: TARNWICK_MPI (the executable, e.g. build/tarnwick-mpi; default:
# tarnwick-mpi on PATH), TARNWICK_OPTIONS (extra options), TARNWICK_WALL_TIME
# (seconds; default: the job's time left less a minute, 300 when the job
# has no limit). The job's status is 0 when the run ended with its report
# (its "s" line tells the outcome), 143 after SIGTERM, mpirun's status
# otherwise (1 without a report).
#SBATCH --job-name=tarnwick-mpi
#SBATCH --cpus-per-task=1
#SBATCH --output=tarnwick-mpi-%j.log
set -euo pipefail
instance=${1:?usage: mpi.sbatch INSTANCE}
mpi=${TARNWICK_MPI:-tarnwick-mpi}
if ! command -v "$mpi" > /dev/null; then
  echo "mpi.sbatch: $mpi not found: set TARNWICK_MPI to the tarnwick-mpi executable" >&2
  exit 127
fi
command -v mpirun > /dev/null || {
  echo "mpi.sbatch: mpirun not found: Open MPI's mpirun must be on PATH" >&2
  exit 127
}

# Seconds left in the job ("UNLIMITED" and the like print nothing).
seconds_left() {
  squeue -h -j "$SLURM_JOB_ID" -o %L | awk -F'[-:]' '/^[0-9:-]+$/ {
    n = NF; s = $n + 60 * $(n - 1); if (n > 2) s += 3600 * $(n - 2); if (n > 3) s += 86400 * $(n - 3);
    print s }'
}
limit=${TARNWICK_WALL_TIME:-}
if [ -z "$limit" ] && [ -n "${SLURM_JOB_ID:-}" ]; then
  left=$(seconds_left)
  [ -z "$left" ] || limit=$((left > 120 ? left - 60 : left / 2))
fi
limit=${limit:-300}

job=${SLURM_JOB_ID:-local}
report="$PWD/tarnwick-mpi-$job.report"
rm -f "$report"
# Traps of its own keep the script alive at Slurm's SIGTERM (mpirun and the
# ranks get the signal from Slurm too); they run when mpirun has ended.
stopped=
trap 'stopped=143' TERM
trap 'stopped=130' INT
status=0
# shellcheck disable=SC2016,SC2086
mpirun sh -c 'if [ "$OMPI_COMM_WORLD_RANK" = 0 ]; then exec "$@" > "$0"; fi; exec "$@"' \
  "$report" "$mpi" ${TARNWICK_OPTIONS:-} --time "$limit" --wall-time "$limit" \
  --output competition --solution "solution-$job.res" "$instance" || status=$?
# The statuses of competition mode (10, 20, 30; 0 for no answer) are those
# of a run that ended with its report; a signal is the job's status.
case $status in 10 | 20 | 30) status=0 ;; esac
if [ -f "$report" ]; then
  cat "$report" && rm -f "$report"
else
  echo "mpi.sbatch: no report $report: rank 0 did not start, or ran on a node that does not share this folder" >&2
  [ "$status" != 0 ] || status=1
fi
[ -z "$stopped" ] || echo "mpi.sbatch: stopped by a signal" >&2
exit "${stopped:-$status}"
