#!/usr/bin/env bash
# The job-array example on a single-node Slurm that this script starts
# (munged, slurmctld, slurmd, with a minimal configuration in a temporary
# folder) and stops: three instances, one JSON line each, merged into a
# table of three verified rows. Exit 77 (skipped) when Slurm cannot run.
#   slurm_array.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in munged slurmctld slurmd sbatch squeue; do
  command -v "$tool" > /dev/null || skip "$tool is not installed"
done
[ "$(id -u)" = 0 ] || skip "a private Slurm here needs root (slurmd)"

tmp=$(mktemp -d /tmp/tarnwick-slurm-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done
  sleep 0.5
  for p in "${pids[@]}"; do kill -9 "$p" 2> /dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# munge: its own key, socket and state in the folder.
mkdir -p "$tmp/munge" "$tmp/spool" "$tmp/state" "$tmp/out"
chmod 700 "$tmp/munge"
dd if=/dev/urandom of="$tmp/munge/munge.key" bs=1024 count=1 2> /dev/null
chmod 400 "$tmp/munge/munge.key"
socket="$tmp/munge/munge.socket"
munged --key-file="$tmp/munge/munge.key" --socket="$socket" --pid-file="$tmp/munge/munged.pid" \
  --log-file="$tmp/munge/munged.log" --seed-file="$tmp/munge/munge.seed" --force \
  || skip "munged does not start: $(cat "$tmp/munge/munged.log" 2> /dev/null | tail -2)"
pids+=("$(cat "$tmp/munge/munged.pid")")

host=$(hostname -s)
cpus=$(nproc)
port=$((20000 + RANDOM % 20000))
cat > "$tmp/slurm.conf" << CONF
ClusterName=tarnwick-test
SlurmctldHost=$host
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
ReturnToService=2
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
NodeName=$host CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP OverSubscribe=FORCE:4
CONF
export SLURM_CONF="$tmp/slurm.conf"
slurmctld -D -i -f "$SLURM_CONF" > "$tmp/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" > "$tmp/slurmd.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  sinfo -h -o %T 2> /dev/null | grep -q -E "idle|mixed" && break
  sleep 0.2
done
sinfo -h -o %T 2> /dev/null | grep -q -E "idle|mixed" ||
  skip "the node does not come up: $(tail -3 "$tmp/slurmd.log" "$tmp/slurmctld.log" 2> /dev/null)"

data="$source/tests/data/cluster"
printf '%s\n' "$data/p0282.opb" "$data/stein45.opb" "$data/pipex.opb" > "$tmp/list.txt"
export TARNWICK_SOLVE="$build/tarnwick-solve"
export TARNWICK_OPTIONS="--time 1 --seed 1 --warm-start 0"
job=$(sbatch --parsable --array=0-1 --chdir="$tmp" --output="$tmp/out/log-%a.txt" \
  "$source/examples/slurm/array.sbatch" "$tmp/list.txt" "$tmp/out") || skip "sbatch refused the job"
for _ in $(seq 300); do
  [ -z "$(squeue -h -j "$job" 2> /dev/null)" ] && break
  sleep 0.2
done
[ -z "$(squeue -h -j "$job" 2> /dev/null)" ] || { echo "FAIL: the array did not end"; exit 1; }

python3 "$source/examples/slurm/merge.py" "$tmp"/out/result-*.jsonl --optima "$data/optima.txt" \
  > "$tmp/table.csv" || { echo "FAIL: merge"; exit 1; }
cat "$tmp/table.csv"
rows=$(tail -n +2 "$tmp/table.csv" | wc -l)
verified=$(tail -n +2 "$tmp/table.csv" | awk -F, '$3 == "True" && $4 != ""' | wc -l)
[ "$rows" = 3 ] && [ "$verified" = 3 ] || { echo "FAIL: $rows rows, $verified verified"; exit 1; }
echo "PASS"
