#!/bin/sh
# Runs an experiment file (docs/experiments.md): every run of its parameter
# grid x scenarios x repeats through tendwell-sim, on GNU parallel, then the
# tables and plots of what came out.
#
#   tools/experiment.sh [-o FOLDER] [-j JOBS] [-s SSHLOGINFILE] [-f] EXPERIMENT.lua
#
#   -o FOLDER   where everything goes (default NAME-results in the working
#               folder, NAME the file's name without .lua)
#   -j JOBS     runs at a time on each machine (default: one per core)
#   -s FILE     spread the runs over the machines of FILE (GNU parallel's
#               --sshloginfile); each gets the runner, the world and its lib/
#               and sends the results back
#   -f          start again: forget the runs FOLDER holds
#
# Run it again after an interruption and it does only the runs not done yet
# (GNU parallel's job log in FOLDER/joblog). A run that fails is listed with
# its error and a replay command and does not stop the others; the exit code
# is then 1, as it is when runs are left undone. BUILD names the build folder.
set -eu

unset CDPATH
# The absolute path of folder $1 in $abs. Every program started here costs
# processor time on top of the runs', so this one is done by the shell.
absolute() {
  set -- "$1" "$PWD"
  cd -- "$1" || exit 1
  abs=$PWD
  cd -- "$2"
}
case $0 in */*) absolute "${0%/*}/.." ;; *) absolute .. ;; esac
root=$abs
. "$root/tools/lib/common.sh"
me=tools/experiment.sh
usage() {
  echo "usage: $me [-o FOLDER] [-j JOBS] [-s SSHLOGINFILE] [-f] EXPERIMENT.lua" >&2
  exit 2
}
# A path that starts with - would read as an option to the programs below.
plain_path() {
  case $1 in -*) printf './%s' "$1" ;; *) printf '%s' "$1" ;; esac
}

out='' jobs='' logins='' fresh=''
while getopts o:j:s:f flag; do
  case $flag in
    o) out=$OPTARG ;;
    j) jobs=$OPTARG ;;
    s) logins=$OPTARG ;;
    f) fresh=1 ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || usage
# $(...) would drop a name's last line break and land elsewhere.
newline='
'
for name in "$1" "$out" "$logins"; do
  case $name in *"$newline"*) echo "$me: the name $(shell_quote "$name") holds a line break" >&2; exit 2 ;; esac
done
file=$(plain_path "$1")

case $jobs in
  '') ;;
  *[!0-9]* | 0*) echo "$me: -j needs a whole number of at least 1, not $(shell_quote "$jobs")" >&2; exit 2 ;;
esac
for program in parallel lua5.1 gnuplot; do
  command -v $program >/dev/null || { echo "$me: $program is needed (make setup installs it)" >&2; exit 1; }
done
build=$(tendwell_build "$root")
sim=$build/tendwell-sim
[ -x "$sim" ] || { echo "$me: no runner at $sim: build it first (make build)" >&2; exit 1; }
[ -f "$file" ] || { echo "$me: no experiment file $(shell_quote "$1")" >&2; exit 1; }
if [ -n "$logins" ]; then
  [ -f "$logins" ] || { echo "$me: no sshlogin file $(shell_quote "$logins")" >&2; exit 1; }
  case $logins in */*) absolute "${logins%/*}/" ;; *) absolute . ;; esac
  logins=$abs/${logins##*/}
  # Each line goes to GNU parallel and ssh as it stands: only [N/]host,
  # [N/]user@host or [N/]: (this machine), so that no line can be read as an
  # option or a command. Blank lines and # comments pass.
  bad=$(grep -nvE '^[[:space:]]*(#.*)?$|^([1-9][0-9]{0,3}/)?(:|([A-Za-z0-9_][A-Za-z0-9_.-]*@)?[A-Za-z0-9][A-Za-z0-9.-]*)$' \
    -- "$logins" | head -n 1 | cut -d: -f1 || true)
  if [ -n "$bad" ]; then
    echo "$me: line $bad of the sshlogin file $(shell_quote "$logins") is not [N/]host, [N/]user@host or [N/]:" >&2
    exit 2
  fi
fi
# Where the researcher works, under a name of its own that no file name can
# turn into . or .. (an experiment called ..lua gives .-results).
if [ -z "$out" ]; then
  name=${file##*/}
  out=${name%.lua}-results
fi
case $out in -*) out=./$out ;; esac
# A folder of the user's own is never cleared for results: only an empty
# one, or one an experiment made (its lock is there from the start; an
# older one's stage/).
if [ -d "$out" ] && [ ! -f "$out/lock" ] && [ ! -d "$out/stage" ] && [ -n "$(ls -A -- "$out" 2>/dev/null)" ]; then
  echo "$me: $(shell_quote "$out") holds files that are no experiment's; give -o a new or empty folder" >&2
  exit 2
fi
mkdir -p -- "$out"
# One experiment at a time in a folder: a second one would count the
# first's runs as its own, or as failed.
exec 9>>"$out/lock"
if ! flock -n 9; then
  other=$(cat -- "$out/lock.pid" 2>/dev/null || true)
  echo "$me: $(shell_quote "$out") is in use by another experiment (process ${other:-unknown}); wait for it or give -o another folder" >&2
  exit 1
fi
echo $$ >"$out/lock.pid"
# The plan, made afresh in plan.new/ with what its runs run with, becomes
# stage/ when it matches the one the folder's runs came from.
plan=$out/plan.new
[ ! -e "$plan" ] || rm -rf -- "$plan"
mkdir -p -- "$plan/world" "$plan/args.d"
absolute "$out"
out=$abs plan=$abs/plan.new stage=$abs/stage
lua5.1 "$root/tools/experiment/plan.lua" "$file" "$plan" || { rm -rf -- "$plan"; exit 1; }
IFS= read -r world <"$plan/world-path"
case $world in -*) world=./$world ;; esac
[ -f "$world" ] || { echo "$me: the experiment's world $(shell_quote "$world") is not there" >&2; rm -rf -- "$plan"; exit 1; }
case $world in */*) absolute "${world%/*}/" ;; *) absolute . ;; esac
world=$abs/${world##*/}
lib=$abs/lib

# Every run's options, checked by one short load of the world before any run
# starts: a setting the world lacks, a bad placement or option fails here,
# in the runner's own words, not once per run.
IFS= read -r line <"$plan/preflight"
set -f
IFS='	'
# shellcheck disable=SC2086
set -- $line
unset IFS
set +f
if ! problem=$("$sim" --load-only --summary-csv --script "$world" "$@" 2>&1 >/dev/null); then
  printf '%s\n' "$problem" >&2
  echo "$me: no run started: the runs' options do not load with the world" >&2
  rm -rf -- "$plan"
  exit 2
fi

# What a machine needs, copied as it is now, so that every run of the
# experiment runs one version of the world, its lib/ and the runner, however
# they are edited or rebuilt meanwhile. The world goes as world/world.lua, so
# no name of the user's reaches a command line or a transfer; it finds its
# lib/ beside itself as before.
cp -- "$world" "$plan/world/world.lua"
[ ! -d "$lib" ] || cp -RL -- "$lib" "$plan/world/lib"
cp -- "$sim" "$root/tools/experiment/run-one.sh" "$plan/"
# Their contents: a resumed experiment must not mix runs of two versions.
(cd -- "$plan" && find world tendwell-sim -type f -exec cksum {} + | LC_ALL=C sort -k 3) >>"$plan/fingerprint"

if [ -d "$stage" ] && [ -z "$fresh" ] && ! cmp -s "$plan/fingerprint" "$stage/fingerprint"; then
  # The files whose contents differ, by the names the user knows them by.
  contents() { grep -E '^[0-9]+ [0-9]+ (world/|tendwell-sim$)' "$1" 2>/dev/null | LC_ALL=C sort; }
  contents "$plan/fingerprint" >"$plan/now"
  contents "$stage/fingerprint" >"$plan/then"
  changed=$(LC_ALL=C comm -3 "$plan/now" "$plan/then" | awk '{ print $3 }' | LC_ALL=C sort -u |
    sed -e "s|^world/world.lua\$|the world|" -e "s|^world/lib/|the world's lib/|" \
      -e "s|^tendwell-sim\$|the runner (rebuilt since, or BUILD names another)|" |
    awk '{ printf "%s%s", (NR > 1 ? ", " : ""), $0 }')
  if [ -n "$changed" ]; then
    what="runs of another version: changed since: $changed"
  else
    what="the runs of another version of this experiment file"
  fi
  echo "$me: $(shell_quote "$out") holds $what;" \
    "give -f to start again or -o for another folder" >&2
  rm -rf -- "$plan"
  exit 1
fi
if [ -n "$fresh" ]; then
  rm -rf -- "$stage" "$out/runs" "$out/joblog"
else
  rm -rf -- "$stage"
fi
mv -- "$plan" "$stage"
mkdir -p -- "$out/runs"

cd -- "$out"
count=0
while read -r _; do count=$((count + 1)); done <stage/list
# The runs of each job, a line of them joined by commas (stage/jobs). GNU
# parallel spends about as much processor time on starting a job as a run
# of a few seconds' own start costs, so on one machine a job does several
# runs: those left shared out over the job slots, rounded up, four at
# most, so that jobs shrink towards the end and the last are single runs
# that even out the slots' finishing times. Over several machines a job is
# one run, whose files it sends back by name.
most=1
if [ -z "$logins" ]; then
  # -j for GNU parallel too, which spares it asking lscpu.
  # The processors this process may use (taskset, a cgroup's or a batch
  # system's allocation), not the machine's.
  [ -n "$jobs" ] || jobs=$(nproc)
  most=4
fi
awk -v most="$most" -v slots="${jobs:-1}" '{ run[NR] = $0 }
  END {
    for (i = 1; i <= NR; i += n) {
      n = int((NR - i + slots) / slots)
      if (n > most) n = most
      line = run[i]
      for (k = 1; k < n && i + k <= NR; k++) line = line "," run[i + k]
      print line
    }
  }' stage/list >stage/jobs
# A run is done when its four files are here; the job log keeps only the
# jobs whose runs are all done, so a run whose results were lost (cut short,
# or not sent back) runs again. Job J does the runs on line J of stage/jobs.
if [ -f joblog ]; then
  awk -F '\t' 'FNR == NR { job[FNR] = $0; next }
    FNR == 1 { print; next }
    {
      done = 1
      n = split(job[$1], runs, ",")
      if (n == 0) done = 0
      for (k = 1; k <= n; k++) {
        run = runs[k]
        for (i = 1; i <= 4; i++) {
          f = "runs/" run "." part[i]
          # The status holds a number; every other file is there, maybe empty.
          got = getline x < f
          if (got < 0 || (part[i] == "status" && got == 0)) done = 0
          close(f)
        }
      }
      if (done) print
    }
    BEGIN { split("csv trace err status", part, " ") }' stage/jobs joblog >joblog.kept
  mv -f joblog.kept joblog
fi

# --plain: no user profile changes the runs; -u: the runs write only to
# files, and without grouping their output GNU parallel spends less time
# per run.
set -- --plain -u --joblog joblog --resume-failed -a stage/jobs
[ -n "$jobs" ] && set -- "$@" -j "$jobs"
if [ -n "$logins" ]; then
  export PARALLEL_RSYNC_OPTS=-rLDzR
  set -- "$@" --sshloginfile "$logins" --basefile stage --cleanup \
    --return 'runs/{}.csv' --return 'runs/{}.trace' --return 'runs/{}.err' --return 'runs/{}.status'
fi

# The progress bar and the time left, on a terminal. This shell draws them
# from the job log once a second: GNU parallel's own --bar starts a shell
# and tput every second, which cost more than all of this.
#   bar FINISHED TOTAL TEXT
bar() {
  set -- "$1" "$2" "$3" "" 0
  while [ "$5" -lt 30 ]; do
    if [ "$5" -lt $(($1 * 30 / $2)) ]; then set -- "$1" "$2" "$3" "$4#" $(($5 + 1)); else set -- "$1" "$2" "$3" "$4." $(($5 + 1)); fi
  done
  printf '\r[%s] %3d%% %d/%d runs%s\033[K' "$4" $(($1 * 100 / $2)) "$1" "$2" "$3" >&2
}
# Counts the runs done: those whose status holds their exit code (a run
# under way has an empty one). No program started, once a second.
finished() {
  done_runs=0
  for f in runs/*.status; do
    if [ -s "$f" ]; then done_runs=$((done_runs + 1)); fi
  done
}
# Runs in the background until killed, or until this shell is gone. The
# second's sleep is waited for with wait, which a signal cuts short: a shell
# in a command in the foreground would take the signal only when the sleep
# ends, and the experiment would wait for it.
progress() {
  nap=
  trap '[ -z "$nap" ] || kill "$nap" 2>/dev/null || true; exit 0' TERM
  total=$1 seconds=0
  # A resumed experiment has runs done before.
  finished
  before=$done_runs
  while sleep 1 & nap=$! && wait "$nap" && kill -0 $$ 2>/dev/null; do
    seconds=$((seconds + 1))
    finished
    [ "$done_runs" -le "$total" ] || done_runs=$total
    left=', the time left after the first run'
    if [ "$done_runs" -gt "$before" ]; then
      left=$(((total - done_runs) * seconds / (done_runs - before)))
      left=", about $((left / 60)):$((left % 60 / 10))$((left % 10)) left"
    fi
    bar "$done_runs" "$total" "$left"
  done
}
drawer=
if [ -t 2 ]; then
  progress "$count" &
  drawer=$!
fi
# Each job's shell is the lighter sh, and it runs run-one.sh itself rather
# than starting another.
PARALLEL_SHELL=/bin/sh parallel "$@" 'r={}; IFS=,; for run in $r; do unset IFS; . stage/run-one.sh; done' &
worker=$!
# Stops the progress bar, if any, drawing it last with FINISHED runs done
# when given: stop [FINISHED]
stop() {
  [ -n "$drawer" ] || return 0
  kill "$drawer" 2>/dev/null || true
  wait "$drawer" || true
  [ -z "${1:-}" ] || bar "$1" "$count" ''
  echo >&2
}
# Stopped: GNU parallel is told and waited for, whatever it exits with;
# then the command says how to go on and ends by the same signal, so that a
# shell or a loop that ran it sees it was stopped. (Under set -e a kill or
# wait that fails would end the trap early.)
stopped() {
  stop
  kill "-$1" "$worker" 2>/dev/null || true
  wait "$worker" || true
  echo "$me: stopped; run the same command again to do the runs not done" >&2
  trap - "$1"
  kill "-$1" $$
  exit "$2"
}
trap 'stopped TERM 143' TERM
trap 'stopped INT 130' INT
wait "$worker" || true
trap - TERM INT
undone=0
while read -r run; do
  for part in csv trace err status; do
    if [ ! -f "runs/$run.$part" ] || { [ $part = status ] && [ ! -s "runs/$run.$part" ]; }; then
      undone=$((undone + 1))
      break
    fi
  done
done <stage/list
stop $((count - undone))
if [ "$undone" -gt 0 ]; then
  echo "$me: $undone of $count runs are not done; run the same command again to do them" >&2
  exit 1
fi

set -- "$root" "$sim" "$world"
. "$root/tools/experiment/results.sh"
