#!/bin/sh
# A private one-node Slurm cluster for the tests: its own munged, slurmctld and
# slurmd, with every file they write in one folder, ports of their own, and
# nothing else on the machine touched.
#   tests/support/slurm-cluster.sh start DIR
#   tests/support/slurm-cluster.sh stop DIR
# DIR is a folder the caller made (say with mktemp -d) and removes. start
# prints the environment a client needs, one NAME=VALUE a line (SLURM_CONF
# only: the munge socket is named in that file's AuthInfo, which sbatch,
# squeue, scontrol and scancel read too); it waits until the node is idle, and
# when that fails it prints the daemons' logs, stops what it started and exits
# 1. stop cancels what still runs, ends the daemons by their pid files (TERM,
# then KILL) and waits until they and the jobs' processes are gone; it may be
# called twice, or after a start that failed.
#
# Runs as root (the packages slurmctld, slurmd, slurm-client and munge;
# `make test` installs them). munged runs as root too, with --force: the
# `munge` user could not reach a key inside a caller's 0700 folder such as
# mktemp -d makes, and --force only turns munged's refusal to run as root
# into a warning. The cluster's addresses are 127.0.0.1 only.
set -u

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
action=$1
[ -d "$2" ] || { echo "slurm-cluster: no folder $2" >&2; exit 2; }
dir=$(cd "$2" && pwd -P) || exit 2
# slurm.conf takes no quotes: a path with a space or a # could not be named.
case $dir in
  *[[:space:]#=]*) echo "slurm-cluster: $dir: a folder without spaces, # or = please" >&2; exit 2 ;;
esac
conf=$dir/slurm.conf

# The pid in a pid file, if that process is alive and is the program named.
live_pid() { # FILE PROGRAM
  [ -s "$1" ] || return 1
  pid=$(tr -dc 0-9 <"$1")
  [ -n "$pid" ] && [ -d "/proc/$pid" ] || return 1
  case $(cat "/proc/$pid/comm" 2>/dev/null) in
    "$2"*) echo "$pid" ;;
    *) return 1 ;;
  esac
}

# Waits up to $2 tenths of a second for process $1 to be gone.
gone_within() { # PID TENTHS
  n=0
  while [ -d "/proc/$1" ] && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; do
    [ "$n" -ge "$2" ] && return 1
    sleep 0.1
    n=$((n + 1))
  done
  return 0
}

end_process() { # PID
  kill -TERM "$1" 2>/dev/null
  gone_within "$1" 100 && return 0
  kill -KILL "$1" 2>/dev/null
  gone_within "$1" 100
}

# Processes left by this cluster's jobs: slurmstepd inherits slurmd's
# environment and a job's processes get SLURM_CONF and SLURM_JOB_ID, so a
# process whose environment names this cluster's slurm.conf and either is a
# slurmstepd or belongs to a job is one of ours.
job_processes() {
  # shellcheck disable=SC2013 # /proc/PID/environ: names without spaces
  for env in $(grep -lzxF "SLURM_CONF=$conf" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${env#/proc/}
    pid=${pid%/environ}
    [ "$pid" = $$ ] && continue
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = slurmstepd ] ||
      grep -qz '^SLURM_JOB_ID=' "$env" 2>/dev/null; then
      echo "$pid"
    fi
  done
}

stop() {
  # The jobs first, while slurmctld and slurmd can still end them cleanly.
  if live_pid "$dir/run/slurmctld.pid" slurmctld >/dev/null; then
    SLURM_CONF=$conf timeout 10 scancel --quiet --user="$(id -un)" >/dev/null 2>&1
    n=0
    while [ $n -lt 100 ] &&
      [ -n "$(SLURM_CONF=$conf timeout 10 squeue -h -o %i -t RUNNING,COMPLETING 2>/dev/null)" ]; do
      sleep 0.1
      n=$((n + 1))
    done
  fi
  for daemon in slurmd slurmctld; do
    pid=$(live_pid "$dir/run/$daemon.pid" "$daemon") && end_process "$pid"
  done
  for pid in $(job_processes); do
    kill -KILL "$pid" 2>/dev/null
    gone_within "$pid" 100
  done
  pid=$(live_pid "$dir/munge/munged.pid" munged) && end_process "$pid"
  left=$(job_processes | tr '\n' ' ')
  for daemon in run/slurmd run/slurmctld munge/munged; do
    pid=$(live_pid "$dir/$daemon.pid" "${daemon#*/}") && left="$left$pid "
  done
  if [ -n "$left" ]; then
    echo "slurm-cluster: still running: $left" >&2
    return 1
  fi
  return 0
}

# A TCP port that nothing on this machine listens on, below Linux's default
# range of ports handed out to outgoing connections.
free_port() { # EXCEPT
  while :; do
    port=$(( $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 20000 + 12000 ))
    [ "$port" = "${1:-}" ] && continue
    [ -z "$(ss -Hltn "sport = :$port" 2>/dev/null)" ] && { echo "$port"; return; }
  done
}

logs() {
  for log in "$dir"/log/*.log; do
    [ -f "$log" ] || continue
    echo "--- $log" >&2
    tail -n 40 "$log" >&2
  done
}

fail() {
  echo "slurm-cluster: $*" >&2
  logs
  stop
  exit 1
}

start() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "slurm-cluster: runs as root (slurmd starts the jobs, SlurmUser=root)" >&2
    exit 1
  fi
  for program in munged mungekey slurmctld slurmd sinfo ss; do
    command -v "$program" >/dev/null || { echo "slurm-cluster: $program is not installed" >&2; exit 1; }
  done
  if [ -e "$conf" ]; then
    echo "slurm-cluster: $dir holds a cluster already" >&2
    exit 1
  fi
  mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$dir/run" "$dir/log" || exit 1

  socket=$dir/munge/munge.socket
  mungekey --create --keyfile="$dir/munge/munge.key" 2>"$dir/log/mungekey.log" ||
    fail "mungekey could not make a key"
  munged --force --key-file="$dir/munge/munge.key" --socket="$socket" \
    --pid-file="$dir/munge/munged.pid" --log-file="$dir/log/munged.log" \
    --seed-file="$dir/munge/munged.seed" >>"$dir/log/munged.log" 2>&1 ||
    fail "munged did not start"
  munge -n -S "$socket" 2>/dev/null | unmunge -S "$socket" >/dev/null 2>&1 ||
    fail "munged does not answer on $socket"

  host=$(hostname -s)
  cpus=$(nproc)
  ctld_port=$(free_port)
  slurmd_port=$(free_port "$ctld_port")
  : >"$dir/plugstack.conf"
  cat >"$conf" <<EOF
# A one-node test cluster made by tests/support/slurm-cluster.sh.
ClusterName=tw$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
PlugStackConfig=$dir/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$dir/log/jobcomp.txt
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MailProg=/bin/true
ReturnToService=2
# Finished jobs (array tasks too) stay visible to scontrol and squeue for
# ten minutes; sacct needs slurmdbd, which this cluster has not.
MinJobAge=600
# A job past its time limit is signalled at once and killed 2 s later.
OverTimeLimit=0
KillWait=2
InactiveLimit=0
MessageTimeout=10
SlurmctldTimeout=30
SlurmdTimeout=30
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=500 State=UNKNOWN
PartitionName=main Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF

  export SLURM_CONF="$conf"
  slurmctld -f "$conf" >>"$dir/log/slurmctld.log" 2>&1 || fail "slurmctld did not start"
  slurmd -f "$conf" >>"$dir/log/slurmd.log" 2>&1 || fail "slurmd did not start"

  # Usually a few seconds; the limit is for a machine that is very busy.
  n=0
  until [ "$(timeout 10 sinfo -h -N -o %t 2>/dev/null)" = idle ]; do
    [ $n -ge 600 ] && fail "the node was not idle after 60 s: $(timeout 10 sinfo -h -N -o '%t %E' 2>&1)"
    live_pid "$dir/run/slurmctld.pid" slurmctld >/dev/null || [ $n -lt 50 ] || fail "slurmctld has stopped"
    live_pid "$dir/run/slurmd.pid" slurmd >/dev/null || [ $n -lt 50 ] || fail "slurmd has stopped"
    sleep 0.1
    n=$((n + 1))
  done
  echo "SLURM_CONF=$conf"
}

case $action in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
