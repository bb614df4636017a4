# shellcheck shell=bash
# A private single-node Slurm for the cluster tests, sourced by them:
# munged, slurmctld and slurmd with a minimal configuration, their own
# ports, munge socket and state in a temporary folder, so that several such
# tests run at once without meeting. Everything started here, the jobs'
# processes included, is stopped on every exit of the sourcing script.
#
#   source private_slurm.sh
#   slurm_start             # exports SLURM_CONF; $slurm_dir is the folder
#   job=$(sbatch --parsable ...)
#   slurm_wait JOB SECONDS  # status 1 when the job has not ended by then
#   slurm_state JOB         # e.g. "COMPLETED 0:0", one line per array task
#
# Exit 77 (skipped), saying why, where Slurm cannot run here.

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAIL: $*"
  exit 1
}

# Run the sourcing script again as a child subreaper (the attribute outlives
# exec, and the process keeps its id, so $$ tells the second start).
if [ "${TARNWICK_SUBREAPER:-}" != $$ ]; then
  command -v python3 > /dev/null || skip "python3 is not installed"
  export TARNWICK_SUBREAPER=$$
  exec python3 -c '
import ctypes, os, sys
PR_SET_CHILD_SUBREAPER = 36
if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    print("SKIPPED: no child subreaper here:", os.strerror(ctypes.get_errno()), flush=True)
    os._exit(77)
os.execv(sys.argv[1], sys.argv[1:])' "$BASH" "$0" "$@"
fi

slurm_dir=
slurm_pids=()

# Two free ports in a row below the range of the kernel's own outgoing
# ports, which a connection elsewhere might take between the check and
# the daemon's bind.
slurm_free_ports() {
  python3 - << 'PY'
import random, socket
low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
for _ in range(100):
    port = random.randrange(10000, min(low, 32000) - 1)
    socks = []
    try:
        for p in (port, port + 1):
            s = socket.socket()
            s.bind(("", p))
            socks.append(s)
    except OSError:
        continue
    finally:
        for s in socks:
            s.close()
    print(port)
    break
PY
}

# Every live descendant of this script. Daemons leave their parents (munged,
# the job steps of slurmd), so the script runs as the subreaper of what it
# starts (below): an orphan among them becomes its child, not init's.
slurm_descendants() {
  ps -e -o pid=,ppid= | awk -v root=$$ '
    { parent[$1] = $2 }
    END { for (p in parent) { q = p; while (q in parent && q != root && q > 1) q = parent[q]; if (q == root && p != root) print p } }'
}

slurm_stop() {
  [ -n "$slurm_dir" ] || return 0
  local left p
  if [ -n "${SLURM_CONF:-}" ]; then
    scancel --quiet --user=root 2> /dev/null
    for _ in $(seq 25); do
      [ -z "$(squeue -h -o %i 2> /dev/null)" ] && break
      sleep 0.2
    done
  fi
  for p in "${slurm_pids[@]}"; do kill "$p" 2> /dev/null; done
  sleep 0.3
  for p in "${slurm_pids[@]}"; do kill -9 "$p" 2> /dev/null; done
  left=$(slurm_descendants)
  # shellcheck disable=SC2086
  [ -z "$left" ] || kill -9 $left 2> /dev/null
  rm -rf "$slurm_dir"
  slurm_dir=
}

slurm_start() {
  local tool
  for tool in munged slurmctld slurmd sbatch squeue sinfo scontrol scancel python3; do
    command -v "$tool" > /dev/null || skip "$tool is not installed"
  done
  [ "$(id -u)" = 0 ] || skip "a private Slurm here needs root (slurmd)"
  slurm_dir=$(mktemp -d /tmp/tarnwick-slurm-XXXXXX)
  trap slurm_stop EXIT
  # The EXIT trap also runs when ctest or a user stops the test.
  trap 'exit 143' TERM
  trap 'exit 130' INT
  trap 'exit 129' HUP
  local dir=$slurm_dir
  mkdir -p "$dir/munge" "$dir/spool" "$dir/state"

  # munge: its own key, socket and state.
  chmod 700 "$dir/munge"
  dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 2> /dev/null
  chmod 400 "$dir/munge/munge.key"
  local socket="$dir/munge/munge.socket"
  munged --key-file="$dir/munge/munge.key" --socket="$socket" \
    --pid-file="$dir/munge/munged.pid" --log-file="$dir/munge/munged.log" \
    --seed-file="$dir/munge/munge.seed" --force ||
    skip "munged does not start: $(tail -2 "$dir/munge/munged.log" 2> /dev/null)"
  slurm_pids+=("$(cat "$dir/munge/munged.pid")")

  local host port
  host=$(hostname -s)
  port=$(slurm_free_ports)
  [ -n "$port" ] || skip "no two free ports in a row"
  cat > "$dir/slurm.conf" << CONF
ClusterName=tarnwick-test
SlurmctldHost=$host
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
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
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP OverSubscribe=FORCE:4
CONF
  export SLURM_CONF="$dir/slurm.conf"
  slurmctld -D -i -f "$SLURM_CONF" > "$dir/slurmctld.out" 2>&1 &
  slurm_pids+=($!)
  slurmd -D -f "$SLURM_CONF" > "$dir/slurmd.out" 2>&1 &
  slurm_pids+=($!)
  for _ in $(seq 100); do
    sinfo -h -o %T 2> /dev/null | grep -q -E "idle|mixed" && return 0
    sleep 0.2
  done
  skip "the node does not come up: $(tail -3 "$dir/slurmd.log" "$dir/slurmctld.log" 2> /dev/null)"
}

# Waits until job $1 has left the queue, at most $2 seconds.
slurm_wait() {
  local i
  for ((i = 0; i < $2 * 5; ++i)); do
    [ -z "$(squeue -h -j "$1" 2> /dev/null)" ] && return 0
    sleep 0.2
  done
  return 1
}

# The state and exit code ("status:signal") of job $1, one line per task
# of an array, as the controller keeps them for a while after the end.
slurm_state() {
  scontrol -o show job "$1" 2> /dev/null | grep -o -E '(JobState|ExitCode)=[^ ]*' |
    sed 's/^[^=]*=//' | paste -d ' ' - -
}
