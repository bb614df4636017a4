#!/usr/bin/env bash
# One hard instance on several nodes: tarnwick-mpi with one rank per core,
# the ranks sharing their best.
#
#   sbatch --nodes=4 --ntasks-per-node=32 --time=01:00:00 \
#       examples/slurm/mpi.sbatch problem.opb
#
# --wall-time stops every rank a minute before Slurm's limit, so that rank 0
# prints its whole report and writes the solution itself; at the limit
# Slurm sends SIGTERM, which also ends the run with the best verified
# assignment, but Open MPI then holds the ranks' output and kills them after
# two seconds, which a long "v" line may not survive (the solution file does).
#
# Environment: TARNWICK_MPI (the executable, e.g. build/tarnwick-mpi; default:
# tarnwick-mpi on PATH), TARNWICK_OPTIONS (extra options), TARNWICK_WALL_TIME
# (seconds; default: the job's time left less a minute).
#SBATCH --job-name=tarnwick-mpi
#SBATCH --output=tarnwick-mpi-%j.log
set -euo pipefail
instance=${1:?usage: mpi.sbatch INSTANCE}
mpi=${TARNWICK_MPI:-tarnwick-mpi}
if ! command -v "$mpi" > /dev/null; then
  echo "mpi.sbatch: $mpi not found: set TARNWICK_MPI to the tarnwick-mpi executable" >&2
  exit 127
fi
limit=${TARNWICK_WALL_TIME:-}
if [ -z "$limit" ] && [ -n "${SLURM_JOB_ID:-}" ]; then
  # Seconds left in the job, less a minute.
  left=$(squeue -h -j "$SLURM_JOB_ID" -o %L | awk -F'[-:]' '{
    n = NF; s = $n + 60 * $(n - 1); if (n > 2) s += 3600 * $(n - 2); if (n > 3) s += 86400 * $(n - 3);
    print s }')
  limit=$((left > 120 ? left - 60 : left / 2))
fi
# shellcheck disable=SC2086
mpirun "$mpi" ${TARNWICK_OPTIONS:-} --time "${limit:-300}" --wall-time "${limit:-300}" \
  --output competition --solution "solution-${SLURM_JOB_ID:-local}.res" "$instance"
