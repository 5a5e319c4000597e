#!/bin/sh
# Runs an experiment file (docs/experiments.md): every run of its parameter
# grid x scenarios x repeats through tendwell-sim, on GNU parallel, then the
# tables and plots of what came out.
#
#   tools/experiment.sh [-o FOLDER] [-j JOBS] [-s SSHLOGINFILE] [-f] EXPERIMENT.lua
#
#   -o FOLDER   where everything goes (default BUILD/experiments/NAME, NAME
#               the file's name without .lua)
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

root=$(cd "$(dirname "$0")/.." && pwd)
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
sim=$(tendwell_build "$root")/tendwell-sim
[ -x "$sim" ] || { echo "$me: no runner at $sim: build it first (make build)" >&2; exit 1; }
[ -f "$file" ] || { echo "$me: no experiment file $(shell_quote "$1")" >&2; exit 1; }
if [ -n "$logins" ]; then
  [ -f "$logins" ] || { echo "$me: no sshlogin file $(shell_quote "$logins")" >&2; exit 1; }
  logins=$(cd "$(dirname -- "$logins")" && pwd)/$(basename -- "$logins")
fi
if [ -z "$out" ]; then
  name=$(basename -- "$file")
  out=$(tendwell_build "$root")/experiments/${name%.lua}
fi
out=$(plain_path "$out")
mkdir -p -- "$out"
out=$(cd -- "$out" && pwd)

# The plan, made afresh and compared with the one the folder's runs came from.
plan=$out/plan.new
rm -rf -- "$plan"
mkdir -- "$plan"
lua5.1 "$root/tools/experiment/plan.lua" "$file" "$plan" || { rm -rf -- "$plan"; exit 1; }
world=$(cat "$plan/world-path")
world=$(plain_path "$world")
[ -f "$world" ] || { echo "$me: the experiment's world $(shell_quote "$world") is not there" >&2; exit 1; }
world=$(cd -- "$(dirname -- "$world")" && pwd)/$(basename -- "$world")
lib=$(dirname -- "$world")/lib
# The world and its lib/ as they are now: a resumed experiment must not mix
# runs of two versions of the world.
{
  cksum <"$world"
  [ -d "$lib" ] && (cd -- "$lib" && find -L . -type f -exec cksum {} + | LC_ALL=C sort -k 3)
} >"$plan/fingerprint"

stage=$out/stage
if [ -d "$stage" ]; then
  same=1
  for part in args runs.csv fingerprint; do
    cmp -s "$plan/$part" "$stage/$part" || same=
  done
  if [ -z "$same" ] && [ -z "$fresh" ]; then
    echo "$me: $(shell_quote "$out") holds the runs of another version of this experiment or its world;" \
      "give -f to start again or -o for another folder" >&2
    rm -rf -- "$plan"
    exit 1
  fi
  [ -n "$same" ] || fresh=1
fi
if [ -n "$fresh" ]; then
  rm -rf -- "$stage" "$out/runs" "$out/joblog"
fi

# What a machine needs, under stage/. The world goes as world/world.lua, so no
# name of the user's reaches a command line or a transfer; it finds its lib/
# beside itself as before.
# The links are made anew each time, so they name this build's runner.
mkdir -p -- "$stage/world"
rm -f -- "$stage/world/world.lua" "$stage/world/lib" "$stage/tendwell-sim"
ln -s -- "$world" "$stage/world/world.lua"
[ -d "$lib" ] && ln -s -- "$lib" "$stage/world/lib"
ln -s -- "$sim" "$stage/tendwell-sim"
cp -f -- "$root/tools/experiment/run-one.sh" "$stage/run-one.sh"
for part in args runs.csv fingerprint plots parameters world-path; do
  mv -f -- "$plan/$part" "$stage/$part"
done
rm -rf -- "$plan"
count=$(wc -l <"$stage/args")
# Each run's options in a file of its own, read by the run without starting
# a program.
rm -rf -- "$stage/args.d"
mkdir -- "$stage/args.d"
(cd -- "$stage" && awk '{ f = "args.d/" NR; print > f; close(f) }' args)
seq 1 "$count" >"$stage/list"
mkdir -p -- "$out/runs"

cd -- "$out"
# A run is done when its four files are here; the job log keeps only those,
# so a run whose results were lost (cut short, or not sent back) runs again.
if [ -f joblog ]; then
  awk -F '\t' 'NR == 1 { print; next }
    {
      done = 1
      for (i = 1; i <= 4; i++) {
        f = "runs/" $1 "." part[i]
        # The status holds a number; every other file is there, maybe empty.
        got = getline x < f
        if (got < 0 || (part[i] == "status" && got == 0)) done = 0
        close(f)
      }
      if (done) print
    }
    BEGIN { split("csv trace err status", part, " ") }' joblog >joblog.kept
  mv -f joblog.kept joblog
fi

# --plain: no user profile changes the runs; -u: the runs write only to
# files, and without grouping their output GNU parallel spends less time
# per run.
set -- --plain -u --joblog joblog --resume-failed -a stage/list
[ -n "$jobs" ] && set -- "$@" -j "$jobs"
[ -t 2 ] && set -- "$@" --bar
if [ -n "$logins" ]; then
  # rsync follows stage/'s links, so each machine gets real files.
  export PARALLEL_RSYNC_OPTS=-rLDzR
  set -- "$@" --sshloginfile "$logins" --basefile stage --cleanup \
    --return 'runs/{}.csv' --return 'runs/{}.trace' --return 'runs/{}.err' --return 'runs/{}.status'
fi
# The lighter shell for the command line GNU parallel runs for each run.
PARALLEL_SHELL=/bin/sh parallel "$@" sh stage/run-one.sh '{}' &
worker=$!
trap 'kill -TERM "$worker" 2>/dev/null; wait "$worker"; exit 143' TERM
trap 'kill -INT "$worker" 2>/dev/null; wait "$worker"; exit 130' INT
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
if [ "$undone" -gt 0 ]; then
  echo "$me: $undone of $count runs are not done; run the same command again to do them" >&2
  exit 1
fi

sh "$root/tools/experiment/results.sh" "$root" "$sim" "$world"
