#!/bin/sh
# The runs of one batch of an experiment, on whichever machine runs it (a
# GNU parallel job, a Slurm array task). Sourced by the job's shell with
# batch=ID set:
#   batch=ID; . stage/run-one.sh
# so that the runner is the only program a run starts. Works from a folder
# holding stage/ (the runner, the world in world/ with the files beside it
# and its lib/, world-name naming it there, and jobs/ID: a run a line,
# "RUN<tab>OPTION<tab>..."). Writes, for each
# run, runs/RUN.csv (the summary), runs/RUN.trace (the samples, or empty),
# runs/RUN.err and last runs/RUN.status (the runner's exit code), which is
# what makes the run done (ledger.lua's Ledger.Status). A runner a signal
# ended did not finish its run: its status stays empty, the batch's other
# runs go on, and the batch returns that signal's status. Exits non-zero
# when a run could not be recorded.
set -u
case ${batch:-} in '' | *[!0-9]*) echo "run-one.sh: bad batch number" >&2; exit 3 ;; esac
[ -d runs ] || mkdir -p runs || exit 3
[ -f "stage/jobs/$batch" ] || { echo "run-one.sh: no batch $batch in stage/jobs" >&2; exit 3; }
IFS= read -r entry <stage/world-name || { echo "run-one.sh: no stage/world-name" >&2; exit 3; }
world=stage/world/$entry
signalled=0
tab='	'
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

  trace=
  for option in "$@"; do
    [ "$option" = --every ] && trace=1
  done
  out=runs/$run
  # A status left from before would call a run cut short done.
  : >"$out.status" || exit 3
  if [ -n "$trace" ]; then
    stage/tendwell-sim --script "$world" --summary-csv "$@" --trace-file "$out.trace" \
      >"$out.csv" 2>"$out.err" </dev/null
  else
    stage/tendwell-sim --script "$world" --summary-csv "$@" >"$out.csv" 2>"$out.err" </dev/null
  fi
  status=$?
  [ -e "$out.trace" ] || : >"$out.trace" || exit 3
  if [ "$status" -gt 128 ]; then
    # Told to stop (a Ctrl-C, a scheduler's cancel or time limit): the
    # batch stops. Killed alone (the out-of-memory killer): the rest go on.
    case $status in 130 | 143) exit "$status" ;; esac
    signalled=$status
    continue
  fi
  echo "$status" >"$out.status" || exit 3
done <"stage/jobs/$batch"
[ "$signalled" = 0 ] || exit "$signalled"
