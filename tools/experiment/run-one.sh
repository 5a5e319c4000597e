#!/bin/sh
# The runs of one batch of an experiment, on whichever machine runs it (a
# GNU parallel job, a Slurm array task). Sourced by the job's shell with
# batch=ID set:
#   batch=ID; . stage/run-one.sh
# so that the runner and the few programs that record its run are the only
# ones a run starts. Works from a folder holding stage/ (the runner, the
# world in world/ with the files beside it and its lib/, world-name naming
# it there, version, submission, and jobs/ID: a run a line,
# "RUN<tab>OPTION<tab>..."). Appends each run's record, its summary, its
# standard error and last its exit code, to runs/SUB-ID.rec (SUB: the
# submission), and the samples of a run that takes them to
# runs/SUB-ID.trace; ledger.lua reads them, and a record cut short is no
# record. The runner's files go to a folder of the batch's own under TMPDIR
# until they are recorded. A runner a signal ended did not finish its run:
# it is not recorded, the batch's other runs go on, and the batch returns
# that signal's status. Exits non-zero when a run could not be recorded.
set -u
case ${batch:-} in '' | *[!0-9]*) echo "run-one.sh: bad batch number" >&2; exit 3 ;; esac
[ -d runs ] || mkdir -p runs || exit 3
[ -f "stage/jobs/$batch" ] || { echo "run-one.sh: no batch $batch in stage/jobs" >&2; exit 3; }
IFS= read -r entry <stage/world-name || { echo "run-one.sh: no stage/world-name" >&2; exit 3; }
IFS= read -r version <stage/version || { echo "run-one.sh: no stage/version" >&2; exit 3; }
IFS= read -r submission <stage/submission || { echo "run-one.sh: no stage/submission" >&2; exit 3; }
case $version$submission in '' | *[!0-9a-f]*) echo "run-one.sh: bad stage/version or stage/submission" >&2; exit 3 ;; esac
world=stage/world/$entry
tab='	'
record=runs/$submission-$batch.rec
traces=runs/$submission-$batch.trace
# There from the start, for a machine to send back even when no run ended.
: >>"$record" || exit 3
IFS= read -r line <"stage/jobs/$batch" || true
case $line in *"$tab--every$tab"*) : >>"$traces" || exit 3 ;; esac
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tendwell-batch.XXXXXX") || exit 3
# The removal outlives a stop's repeated signals (GNU parallel sends TERM
# to the job's processes more than once).
trap 'trap "" HUP INT TERM; rm -rf -- "$scratch"' EXIT
# Stopped, the batch stops its runner and the scratch folder goes. The
# runner runs in the background for that: a signal ends the wait for it,
# where a runner in the foreground would first finish its run.
runner=
stop() {
  [ -z "$runner" ] || kill -TERM "$runner" 2>/dev/null || true
  exit "$1"
}
trap 'stop 129' HUP
trap 'stop 130' INT
trap 'stop 143' TERM
# A write that failed (a full disk): the run stays undone, and is named.
unrecorded() {
  echo "run-one.sh: run $run could not be recorded in $1" >&2
  exit 3
}
csv=$scratch/csv err=$scratch/err trace=$scratch/trace sizes=$scratch/sizes
signalled=0
while IFS= read -r line; do
  run=${line%%"$tab"*}
  line=${line#*"$tab"}
  case $run in '' | *[!0-9]*) echo "run-one.sh: bad line in batch $batch" >&2; exit 3 ;; esac
  # One option per tab-separated field; no field is empty or holds a tab.
  set -f
  IFS=$tab
  # shellcheck disable=SC2086
  set -- $line
  unset IFS
  set +f

  tracing=
  for option in "$@"; do
    [ "$option" = --every ] && tracing=1
  done
  if [ -n "$tracing" ]; then
    : >"$trace" || exit 3
    stage/tendwell-sim --script "$world" --summary-csv "$@" --trace-file "$trace" >"$csv" 2>"$err" </dev/null &
  else
    stage/tendwell-sim --script "$world" --summary-csv "$@" >"$csv" 2>"$err" </dev/null &
  fi
  runner=$!
  wait "$runner"
  status=$?
  runner=
  if [ "$status" -gt 128 ]; then
    # Told to stop (a hang-up, a Ctrl-C, a scheduler's cancel or time limit): the
    # batch stops. Killed alone (the out-of-memory killer): the rest go on.
    case $status in 129 | 130 | 143) exit "$status" ;; esac
    signalled=$status
    continue
  fi
  # The sizes, and where the samples start, for the record's first line.
  if [ -n "$tracing" ]; then
    : >>"$traces" || exit 3
    wc -c -- "$csv" "$err" "$trace" "$traces" >"$sizes" || exit 3
    { read -r csv_size _ && read -r err_size _ && read -r trace_size _ && read -r trace_at _; } <"$sizes" || exit 3
    cat -- "$trace" >>"$traces" || unrecorded "$traces"
  else
    wc -c -- "$csv" "$err" >"$sizes" || exit 3
    { read -r csv_size _ && read -r err_size _; } <"$sizes" || exit 3
    trace_size=0 trace_at=0
  fi
  printf '\n#run %s %s %s %s %s %s\n' "$run" "$version" "$csv_size" "$err_size" "$trace_at" "$trace_size" \
    >"$scratch/head" || exit 3
  printf '#status %s %s\n' "$run" "$status" >"$scratch/tail" || exit 3
  cat -- "$scratch/head" "$csv" "$err" "$scratch/tail" >>"$record" || unrecorded "$record"
done <"stage/jobs/$batch"
[ "$signalled" = 0 ] || exit "$signalled"
