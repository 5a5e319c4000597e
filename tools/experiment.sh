#!/bin/sh
# Runs an experiment file (docs/experiments.md): every run of its parameter
# grid x scenarios x repeats through tendwell-sim, then the tables and plots
# of what came out. The runs go on this machine's cores or on machines
# reached by ssh (GNU parallel), or to a Slurm cluster as one job array.
#
#   tools/experiment.sh [-o FOLDER] [-j JOBS] [-s SSHLOGINFILE] [-f] EXPERIMENT.lua
#   tools/experiment.sh --slurm [--partition P] [--time T] [--max-running K]
#                       [--batch N] [-o FOLDER] [-f] EXPERIMENT.lua
#   tools/experiment.sh --status FOLDER
#
#   -o FOLDER   where everything goes (default NAME-results in the working
#               folder, NAME the file's name without .lua)
#   -j JOBS     runs at a time on each machine (default: the processors
#               this process may use)
#   -s FILE     spread the runs over the machines of FILE (GNU parallel's
#               --sshloginfile); each gets the runner, the world and its lib/
#               in a folder of this experiment's and sends the results back
#   -f          start again: forget the runs FOLDER holds
#   --slurm     submit the runs not done as one Slurm job array, and a job
#               that makes the tables and plots when it ends; returns at
#               once. FOLDER must be on a file system the nodes share.
#   --batch N   runs a Slurm task does (default: about a minute's worth)
#   --status    runs done, failed and left in FOLDER, and its Slurm jobs
#
# Run it again after an interruption and it does only the runs not done
# yet; a run is known by its options, so runs added to the file (a repeat,
# a value, a scenario) are the only ones done. A run that fails is listed
# with its error and a replay command and does not stop the others; the
# exit code is then 1, as it is when runs are left undone. BUILD names the
# build folder.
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
  echo "usage: $me [-o FOLDER] [-j JOBS] [-s SSHLOGINFILE | --slurm [--partition P] [--time T] [--max-running K] [--batch N]] [-f] EXPERIMENT.lua" >&2
  echo "       $me --status FOLDER" >&2
  exit 2
}
# A path that starts with - would read as an option to the programs below.
plain_path() {
  case $1 in -*) printf './%s' "$1" ;; *) printf '%s' "$1" ;; esac
}

out='' jobs='' logins='' fresh='' slurm='' status_of='' partition='' limit='' most_running='' batch=''
# The long options first, each with its value as the next word.
long_value() {
  [ $# -ge 2 ] || { echo "$me: $1 needs a value" >&2; exit 2; }
}
while [ $# -gt 0 ]; do
  case $1 in
    --slurm) slurm=1; shift ;;
    --status) long_value "$@"; status_of=$2; shift 2 ;;
    --partition) long_value "$@"; partition=$2; shift 2 ;;
    --time) long_value "$@"; limit=$2; shift 2 ;;
    --max-running) long_value "$@"; most_running=$2; shift 2 ;;
    --batch) long_value "$@"; batch=$2; shift 2 ;;
    --) break ;;
    -o | -j | -s)
      long_value "$@"
      case $1 in -o) out=$2 ;; -j) jobs=$2 ;; -s) logins=$2 ;; esac
      shift 2
      ;;
    -o?*) out=${1#-o}; shift ;;
    -j?*) jobs=${1#-j}; shift ;;
    -s?*) logins=${1#-s}; shift ;;
    -f) fresh=1; shift ;;
    -?*) printf '%s\n' "$me: unknown option $(shown_text "$1")" >&2; usage ;;
    *) break ;;
  esac
done
[ "${1:-}" != -- ] || shift
tools=$root/tools/experiment

# The runs of a folder, and the Slurm jobs that are doing them.
if [ -n "$status_of" ]; then
  [ $# -eq 0 ] || usage
  [ -f "$status_of/stage/options" ] || { printf '%s\n' "$me: $(shown_text "$status_of") holds no experiment" >&2; exit 1; }
  cd -- "$status_of"
  # Counted by this tool's own ledger: a folder is data, and the programs
  # it holds are not run for a look at it.
  set -- $(lua5.1 "$tools/ledger.lua" count)
  echo "$4 runs: $1 done ($2 of them failed), $3 left"
  if [ -f slurm/jobs ]; then
    IFS= read -r ids <slurm/jobs
    case $ids in *[!0-9,]*) ids='(unreadable)' ;; esac
    echo "Slurm jobs $ids (the array, then the results)"
    if command -v squeue >/dev/null; then
      queued=$(squeue -h -j "$ids" -o '%i %T %r' 2>/dev/null || true)
      if [ -n "$queued" ]; then printf '%s\n' "$queued"; else echo "none of them is queued or running"; fi
    fi
  fi
  exit 0
fi
[ $# -eq 1 ] || usage
# $(...) would drop a name's last line break and land elsewhere.
newline='
'
for name in "$1" "$out" "$logins"; do
  case $name in *"$newline"*) printf '%s\n' "$me: the name $(shown_text "$name") holds a line break" >&2; exit 2 ;; esac
done
file=$(plain_path "$1")

whole() {
  case $2 in
    '') ;;
    *[!0-9]* | 0*) printf '%s\n' "$me: $1 needs a whole number of at least 1, not $(shown_text "$2")" >&2; exit 2 ;;
  esac
}
whole -j "$jobs"
whole --max-running "$most_running"
whole --batch "$batch"
if [ -n "$slurm" ]; then
  [ -z "$logins" ] || { echo "$me: -s and --slurm are two ways to run; give one" >&2; exit 2; }
  [ -z "$jobs" ] || { echo "$me: with --slurm the cluster decides the runs at a time (--max-running limits them)" >&2; exit 2; }
  # Passed to sbatch as they are: letters, digits and the few marks a
  # partition's name or a time limit has, never an option.
  case $partition in *[!A-Za-z0-9_.,-]* | -*) printf '%s\n' "$me: --partition $(shown_text "$partition") is no partition's name" >&2; exit 2 ;; esac
  case $limit in *[!0-9:-]* | -*) printf '%s\n' "$me: --time $(shown_text "$limit") is no time limit (MINUTES, H:MM:SS, D-HH...)" >&2; exit 2 ;; esac
  for program in sbatch squeue scontrol; do
    command -v $program >/dev/null || { echo "$me: --slurm needs $program (Debian's slurm-client)" >&2; exit 1; }
  done
else
  [ -z "$partition$limit$most_running$batch" ] || { echo "$me: --partition, --time, --max-running and --batch go with --slurm" >&2; exit 2; }
fi
for program in parallel lua5.1 gnuplot; do
  command -v $program >/dev/null || { echo "$me: $program is needed (make setup installs it)" >&2; exit 1; }
done
build=$(tendwell_build "$root")
sim=$build/tendwell-sim
[ -x "$sim" ] || { echo "$me: no runner at $sim: build it first (make build)" >&2; exit 1; }
[ -f "$file" ] || { printf '%s\n' "$me: no experiment file $(shown_text "$1")" >&2; exit 1; }
if [ -n "$logins" ]; then
  [ -f "$logins" ] || { printf '%s\n' "$me: no sshlogin file $(shown_text "$logins")" >&2; exit 1; }
  case $logins in */*) absolute "${logins%/*}/" ;; *) absolute . ;; esac
  logins=$abs/${logins##*/}
  # Each line goes to GNU parallel and ssh as it stands: only [N/]host,
  # [N/]user@host or [N/]: (this machine), so that no line can be read as an
  # option or a command. Blank lines and # comments pass.
  bad=$(grep -nvE '^[[:space:]]*(#.*)?$|^([1-9][0-9]{0,3}/)?(:|([A-Za-z0-9_][A-Za-z0-9_.-]*@)?[A-Za-z0-9][A-Za-z0-9.-]*)$' \
    -- "$logins" | head -n 1 | cut -d: -f1 || true)
  if [ -n "$bad" ]; then
    printf '%s\n' "$me: line $bad of the sshlogin file $(shown_text "$logins") is not [N/]host, [N/]user@host or [N/]:" >&2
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
  printf '%s\n' "$me: $(shown_text "$out") holds files that are no experiment's; give -o a new or empty folder" >&2
  exit 2
fi
mkdir -p -- "$out"
# One experiment at a time in a folder: a second one would count the
# first's runs as its own, or as failed.
exec 9>>"$out/lock"
if ! flock -n 9; then
  other=$(cat -- "$out/lock.pid" 2>/dev/null || true)
  printf '%s\n' "$me: $(shown_text "$out") is in use by another experiment (process ${other:-unknown}); wait for it or give -o another folder" >&2
  exit 1
fi
echo $$ >"$out/lock.pid"
# Jobs of a Slurm submission still queued or running own the folder too.
if [ -f "$out/slurm/jobs" ] && command -v squeue >/dev/null; then
  IFS= read -r ids <"$out/slurm/jobs"
  if [ -n "$(squeue -h -j "$ids" -o %i 2>/dev/null || true)" ]; then
    printf '%s\n' "$me: $(shown_text "$out") is in use by Slurm jobs $ids; wait for them (squeue -j $ids) or give -o another folder" >&2
    exit 1
  fi
fi
# A replacement of the stage that a kill cut short (see below): the old
# stage, whole, is the stage until the new one is in place.
if [ -d "$out/stage.old" ]; then
  if [ -d "$out/stage" ]; then rm -rf -- "$out/stage.old"; else mv -- "$out/stage.old" "$out/stage"; fi
fi
# The plan, made afresh in plan.new/ with what its runs run with, becomes
# stage/ when it matches the one the folder's runs came from.
plan=$out/plan.new
[ ! -e "$plan" ] || rm -rf -- "$plan"
mkdir -p -- "$plan/world" "$plan/jobs" "$plan/tools/experiment" "$plan/tools/lib"
absolute "$out"
out=$abs plan=$abs/plan.new stage=$abs/stage
# The experiment file runs under a budget of its own (plan.lua); a single
# long call into C that no budget of Lua's sees is cut by these limits.
if ! (ulimit -t 20 && ulimit -v 2000000 && exec lua5.1 "$tools/plan.lua" "$file" "$plan" "$out/runs/index"); then
  rm -rf -- "$plan"
  exit 1
fi
IFS= read -r world <"$plan/world-path"
case $world in -*) world=./$world ;; esac
[ -f "$world" ] || { printf '%s\n' "$me: the experiment's world $(shown_text "$world") is not there" >&2; rm -rf -- "$plan"; exit 1; }
case $world in */*) absolute "${world%/*}/" ;; *) absolute . ;; esac
world=$abs/${world##*/}
lib=$abs/lib

# Runs COMMAND with the words of the plan's preflight line (every option the
# runs will use, one a field) after its own arguments.
with_preflight() {
  IFS= read -r line <"$plan/preflight"
  set -f
  IFS='	'
  # shellcheck disable=SC2086
  set -- "$@" $line
  unset IFS
  set +f
  "$@"
}

# Every run's options, checked by one short load of the world before any run
# starts: a setting the world lacks, a bad placement or option fails here,
# in the runner's own words, not once per run. The load names the columns
# the runs will have, which the plots' names are checked against.
if ! with_preflight "$sim" --load-only --summary-csv --script "$world" >"$plan/columns" 2>"$plan/problem"; then
  cat -- "$plan/problem" >&2
  echo "$me: no run started: the runs' options do not load with the world" >&2
  rm -rf -- "$plan"
  exit 2
fi
if ! lua5.1 "$tools/ledger.lua" plots "$plan/columns" "$plan/plots"; then
  echo "$me: no run started" >&2
  rm -rf -- "$plan"
  exit 2
fi
rm -f -- "$plan/columns" "$plan/problem"

# What a machine needs, copied as it is now, so that every run of the
# experiment runs one version of the world, the files beside it and the
# runner, however they are edited or rebuilt meanwhile: the world, the .lua
# files beside it that it may load (those of plain names) and its lib/. A
# world of a name that is not plain goes as world.lua, so that no odd name
# reaches a transfer. The results step's own files go too, for a cluster's
# job to make the tables with.
plain_name() {
  case $1 in '' | -* | *[!A-Za-z0-9._-]*) return 1 ;; esac
}
entry=world.lua
plain_name "${world##*/}" && entry=${world##*/}
# The experiment file may sit beside the world: it is no part of the runs,
# and growing it must not read as a new version of the world.
case $file in */*) absolute "${file%/*}/" ;; *) absolute . ;; esac
experiment=$abs/${file##*/}
set --
for sibling in "${world%/*}"/*.lua; do
  name=${sibling##*/}
  [ -f "$sibling" ] && [ "$sibling" != "$world" ] && [ "$sibling" != "$experiment" ] && [ "$name" != "$entry" ] &&
    plain_name "$name" || continue
  set -- "$@" "$sibling"
done
[ $# -eq 0 ] || cp -- "$@" "$plan/world/"
cp -- "$world" "$plan/world/$entry"
printf '%s\n' "$entry" >"$plan/world-name"
[ ! -d "$lib" ] || cp -RL -- "$lib" "$plan/world/lib"
cp -- "$sim" "$tools/run-one.sh" "$plan/"
cp -- "$tools/ledger.lua" "$tools/results.lua" "$tools/write.lua" "$tools/results.sh" "$tools/line.gp" \
  "$tools/heat.gp" "$tools/slurm-task.sh" "$tools/slurm-results.sh" "$plan/tools/experiment/"
cp -- "$root/tools/lib/common.sh" "$plan/tools/lib/"
printf '%s\n' "$world" >"$plan/world-path"
# The copy loads as the runs will load it: a world that reads a file the
# stage lacks is named here, not in every run.
if ! (cd -- "$out" && plan.new/tendwell-sim --load-only --script "plan.new/world/$entry" >/dev/null 2>"$plan/problem"); then
  cat -- "$plan/problem" >&2
  echo "$me: no run started: the world needs a file that does not go with it to the runs" \
    "(the .lua files beside it, of plain names, and its lib/ do)" >&2
  rm -rf -- "$plan"
  exit 2
fi
rm -f -- "$plan/problem"
# A parameter the world never reads would sweep nothing: named now, not in
# a warning after every run. Refused when neither the code that goes with
# the world (as luac5.1 lists it) nor a first frame reads it: the frame sees
# what the listing cannot (code from elsewhere, a name built from pieces),
# the listing what a run reads only later.
# A first frame with the grid's settings alone (placements may come later):
# one that fails confirms nothing, and refuses nothing.
first_frame() {
  given=$# previous=
  for word in "$@"; do
    case $previous in --set | --seed | --dt) set -- "$@" "$previous" "$word" ;; esac
    previous=$word
  done
  shift "$given"
  "$sim" --script "$world" "$@" --seconds 0.000001 --summary-csv >/dev/null 2>"$plan/first-frame" </dev/null || true
}
lua5.1 "$tools/ledger.lua" unread "$plan/world" "$plan/parameters" >"$plan/unread" || { rm -rf -- "$plan"; exit 1; }
if [ -s "$plan/unread" ]; then
  with_preflight first_frame
  refused=
  while IFS='	' read -r name said; do
    grep -F -q -e "the world never read $name after it was set" -- "$plan/first-frame" || continue
    printf '%s\n' "$me: $said" >&2
    refused=1
  done <"$plan/unread"
  if [ -n "$refused" ]; then
    echo "$me: no run started" >&2
    rm -rf -- "$plan"
    exit 2
  fi
fi
rm -f -- "$plan/unread" "$plan/first-frame"
# Their contents: a resumed experiment must not mix runs of two versions.
(cd -- "$plan" && find world tendwell-sim -type f -exec cksum {} + | LC_ALL=C sort -k 3) >"$plan/fingerprint"
# The version in one word, which each run's record and row carries: the
# first 16 hexadecimal digits of the listing's SHA-256.
sha256sum <"$plan/fingerprint" >"$plan/version"
IFS=' ' read -r version _ <"$plan/version"
rest=${version#????????????????}
printf '%s\n' "${version%"$rest"}" >"$plan/version"

if [ -d "$stage" ] && [ -z "$fresh" ] && ! cmp -s "$plan/fingerprint" "$stage/fingerprint"; then
  # The files whose contents differ, by the names the user knows them by.
  contents() { grep -E '^[0-9]+ [0-9]+ (world/|tendwell-sim$)' "$1" 2>/dev/null | LC_ALL=C sort; }
  contents "$plan/fingerprint" >"$plan/now"
  contents "$stage/fingerprint" >"$plan/then"
  changed=$(LC_ALL=C comm -3 "$plan/now" "$plan/then" | awk '{ print $3 }' | LC_ALL=C sort -u |
    sed -e "s|^world/$entry\$|the world|" -e "s|^world/lib/|the world's lib/|" -e "s|^world/\(.*\)|\1 beside the world|" \
      -e "s|^tendwell-sim\$|the runner (rebuilt since, or BUILD names another)|" |
    awk '{ printf "%s%s", (NR > 1 ? ", " : ""), $0 }')
  printf '%s\n' "$me: $(shown_text "$out") holds runs of another version: changed since: ${changed:-the world's files}; give -f to start again or -o for another folder" >&2
  rm -rf -- "$plan"
  exit 1
fi
if [ -n "$fresh" ]; then
  # The tables stay until the new ones replace them whole. The runs go
  # first: a kill while they go leaves the old stage, which a resume
  # without -f refuses.
  rm -rf -- "$out/runs" "$out/slurm"
fi
mkdir -p -- "$out/runs"
# The index of every run the folder planned, kept before the runs it names.
mv -f -- "$plan/index" "$out/runs/index"
# The old stage is set aside by a rename, not removed in place: a kill at
# any moment leaves a whole stage, the old or the new, never one half gone
# that a resume would take for another version.
if [ -d "$stage" ]; then
  rm -rf -- "$out/stage.old"
  mv -- "$stage" "$out/stage.old"
fi
mv -- "$plan" "$stage"
rm -rf -- "$out/stage.old"

cd -- "$out"
results() {
  set -- "$stage/tools/experiment" "$world"
  . "$stage/tools/experiment/results.sh"
}

if [ -n "$slurm" ]; then
  # A task does about a minute of runs, estimated from the frames a run
  # has (at most 1e8, as the runner takes them) at the example worlds' cost
  # (3 to 5 microseconds a frame) and the runner's start of 10 ms, in
  # microseconds; --batch overrides it for a costlier world.
  if [ -z "$batch" ]; then
    IFS= read -r frames <stage/frames
    batch=$((60000000 / (10000 + 5 * frames)))
    [ "$batch" -ge 1 ] || batch=1
    [ "$batch" -le 1000 ] || batch=1000
  fi
  set -- $(lua5.1 stage/tools/experiment/ledger.lua jobs 1 "$batch")
  tasks=$1 count=$2
  if [ "$count" = 0 ]; then
    echo "$me: every run is done already; the tables are made here" >&2
    results
    exit
  fi
  mkdir -p slurm
  # Names and limits only from the checks above; the folder is the working
  # folder, never pasted into an option.
  set -- --parsable --job-name=tendwell-experiment --output=slurm/%A_%a.out
  [ -z "$partition" ] || set -- "$@" "--partition=$partition"
  [ -z "$limit" ] || set -- "$@" "--time=$limit"
  array=1-$tasks
  [ -z "$most_running" ] || array=$array%$most_running
  ids=$(sbatch "$@" "--array=$array" stage/tools/experiment/slurm-task.sh) || {
    echo "$me: sbatch refused the job array" >&2; exit 1; }
  array_id=${ids%%;*}
  set -- --parsable --job-name=tendwell-results --output=slurm/results-%j.out "--dependency=afterany:$array_id"
  [ -z "$partition" ] || set -- "$@" "--partition=$partition"
  ids=$(sbatch "$@" stage/tools/experiment/slurm-results.sh "$array_id") || {
    scancel "$array_id" 2>/dev/null || true
    echo "$me: sbatch refused the results job; the array $array_id is cancelled" >&2; exit 1; }
  results_id=${ids%%;*}
  echo "$array_id,$results_id" >slurm/jobs
  [ "$tasks" = 1 ] && what="1 task" || what="$tasks tasks"
  echo "$me: $count runs in $what of up to $batch: Slurm array $array_id, then $results_id for the tables"
  echo "  watch: squeue -j $array_id,$results_id   after: sacct -j $array_id   or: $me --status $(shell_quote "$out")"
  exit 0
fi

# A job does several runs (GNU parallel spends about as much processor time
# on starting a job as a run of a few seconds' own start costs); on another
# machine it sends back their records in one file, and their samples in
# another.
most=4
if [ -z "$logins" ]; then
  # -j for GNU parallel too, which spares it asking lscpu.
  # The processors this process may use (taskset, a cgroup's or a batch
  # system's allocation), not the machine's.
  [ -n "$jobs" ] || jobs=$(nproc)
  # Inside a Slurm job, the processors it was given, where nproc may see
  # the whole node.
  case ${SLURM_CPUS_ON_NODE:-} in
    '' | *[!0-9]* | 0) ;;
    *) [ "$SLURM_CPUS_ON_NODE" -ge "$jobs" ] || jobs=$SLURM_CPUS_ON_NODE ;;
  esac
fi
set -- $(lua5.1 stage/tools/experiment/ledger.lua jobs "${jobs:-1}" "$most")
count=$2

# --plain: no user profile changes the runs; -u: the runs write only to
# files, and without grouping their output GNU parallel spends less time
# per run. The job log says which machine ran which batch, for the user:
# what is done is read from the runs' records.
set -- --plain -u --joblog joblog -a stage/batches
[ -n "$jobs" ] && set -- "$@" -j "$jobs"
if [ -n "$logins" ]; then
  # Each experiment in a folder of its own on every machine, named by an id
  # of the folder's, so that two experiments over the same machines never
  # share their files.
  [ -s id ] || od -An -N8 -tx8 /dev/urandom | tr -d ' ' >id
  IFS= read -r id <id
  export PARALLEL_RSYNC_OPTS=-rLDzR
  # A machine that does not answer is left out (--filter-hosts), and a
  # batch that could not be done, as when its machine went down midway, is
  # tried again, on another where there is one (--retries).
  set -- "$@" --sshloginfile "$logins" --filter-hosts --retries 3 \
    --workdir ".tendwell-experiments/$id" --basefile stage --cleanup
  # What a batch recorded comes back in its files, named by the submission.
  IFS= read -r submission <stage/submission
  set -- "$@" --return "runs/$submission-{}.rec"
  ! grep -q "	--every	" stage/options || set -- "$@" --return "runs/$submission-{}.trace"
fi

# The progress bar and the time left, on a terminal. This shell draws them
# from the runs' records once a second: GNU parallel's own --bar starts a
# shell and tput every second, which cost more than all of this.
#   bar FINISHED TOTAL TEXT
bar() {
  set -- "$1" "$2" "$3" "" 0
  while [ "$5" -lt 30 ]; do
    if [ "$5" -lt $(($1 * 30 / $2)) ]; then set -- "$1" "$2" "$3" "$4#" $(($5 + 1)); else set -- "$1" "$2" "$3" "$4." $(($5 + 1)); fi
  done
  printf '\r[%s] %3d%% %d/%d runs%s\033[K' "$4" $(($1 * 100 / $2)) "$1" "$2" "$3" >&2
}
# The plan's runs done, left and in all: done_runs, left_runs and total.
finished() {
  set -- $(lua5.1 stage/tools/experiment/ledger.lua count)
  done_runs=$1 left_runs=$3 total=$4
}
# Runs in the background until killed, or until this shell is gone. The
# second's sleep is waited for with wait, which a signal cuts short: a shell
# in a command in the foreground would take the signal only when the sleep
# ends, and the experiment would wait for it.
progress() {
  nap=
  trap '[ -z "$nap" ] || kill "$nap" 2>/dev/null || true; exit 0' TERM
  seconds=0
  # A resumed experiment has runs done before.
  finished
  before=$done_runs
  while sleep 1 & nap=$! && wait "$nap" && kill -0 $$ 2>/dev/null; do
    seconds=$((seconds + 1))
    finished
    left=', the time left after the first run'
    if [ "$done_runs" -gt "$before" ]; then
      left=$(((total - done_runs) * seconds / (done_runs - before)))
      left=", about $((left / 60)):$((left % 60 / 10))$((left % 10)) left"
    fi
    if [ -n "$terminal" ]; then
      bar "$done_runs" "$total" "$left"
    elif [ $((done_runs * 10 / total)) -gt "$tenths" ]; then
      # A batch job's log: a plain line every tenth of the way.
      tenths=$((done_runs * 10 / total))
      echo "$me: $done_runs of $total runs done$left" >&2
    fi
  done
}
drawer= terminal= tenths=0
[ -t 2 ] && terminal=1
if [ "$count" -gt 0 ]; then
  progress &
  drawer=$!
fi
# Each job's shell is the lighter sh, and it runs run-one.sh itself rather
# than starting another.
worker=
if [ "$count" -gt 0 ]; then
  PARALLEL_SHELL=/bin/sh parallel "$@" 'batch={}; . stage/run-one.sh' &
  worker=$!
fi
# Stops the progress bar, if any, drawing it last, with the runs finished
# counted, when asked: stop [draw]
stop() {
  [ -n "$drawer" ] || return 0
  kill "$drawer" 2>/dev/null || true
  wait "$drawer" || true
  [ -n "$terminal" ] || return 0
  [ -z "${1:-}" ] || bar "$done_runs" "$total" ''
  echo >&2
}
# Stopped: GNU parallel is told and waited for, whatever it exits with;
# then the command says how to go on and ends by the same signal, so that a
# shell or a loop that ran it sees it was stopped. (Under set -e a kill or
# wait that fails would end the trap early.)
#   stopped SIGNAL CODE [SIGNAL TO GNU PARALLEL]
stopped() {
  stop
  [ -z "$worker" ] || kill "-${3:-$1}" "$worker" 2>/dev/null || true
  [ -z "$worker" ] || wait "$worker" || true
  echo "$me: stopped; run the same command again to do the runs not done" >&2
  trap - "$1"
  kill "-$1" $$
  exit "$2"
}
trap 'stopped TERM 143' TERM
trap 'stopped INT 130' INT
# A closed terminal: GNU parallel takes SIGHUP as "finish the jobs under
# way", so it is told to stop as by SIGTERM.
trap 'stopped HUP 129 TERM' HUP
[ -z "$worker" ] || wait "$worker" || true
trap - TERM INT HUP
finished
stop draw
if [ "$left_runs" -gt 0 ]; then
  echo "$me: $left_runs of $total runs are not done; run the same command again to do them" >&2
  exit 1
fi
results
