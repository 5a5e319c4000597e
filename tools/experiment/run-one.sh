#!/bin/sh
# One run of an experiment, on whichever machine GNU parallel picked. It is
# sourced by the shell GNU parallel starts for the job, once for each of the
# job's runs:
#   r=RUN,RUN...; IFS=,; for run in $r; do unset IFS; . stage/run-one.sh; done
# so that the runner is the only program a run starts. A run whose files are
# all here already (a job cut short and started again) is not run again.
# Works from a folder holding stage/ (the runner, the world as
# world/world.lua with its lib/, and args.d/RUN, the run's options on one
# line). Writes runs/RUN.csv (the summary), runs/RUN.trace (the samples, or
# empty), runs/RUN.err and last runs/RUN.status (the runner's exit code): a
# run is done when its status file holds a number, and a run cut short has
# none, so it runs again and overwrites the rest; so has a run whose runner
# a signal ended, which returns its status to the job. Exits non-zero only
# when the run could not be recorded.
set -u
case ${run:-} in '' | *[!0-9]*) echo "run-one.sh: bad run number" >&2; exit 3 ;; esac
[ -d runs ] || mkdir -p runs || exit 3
# Not when it was done before.
if [ ! -s "runs/$run.status" ] || [ ! -f "runs/$run.csv" ] || [ ! -f "runs/$run.trace" ] || [ ! -f "runs/$run.err" ]; then
  line=
  IFS= read -r line <"stage/args.d/$run"
  [ -n "$line" ] || { echo "run-one.sh: no options for run $run in stage/args.d" >&2; exit 3; }
  # One option per tab-separated field; no field is empty or holds a tab.
  tab='	'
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
    stage/tendwell-sim --script stage/world/world.lua --summary-csv "$@" --trace-file "$out.trace" \
      >"$out.csv" 2>"$out.err"
  else
    stage/tendwell-sim --script stage/world/world.lua --summary-csv "$@" >"$out.csv" 2>"$out.err"
  fi
  status=$?
  [ -e "$out.trace" ] || : >"$out.trace"
  # A runner ended by a signal (the out-of-memory killer's 137, a Ctrl-C)
  # did not finish its run: its status stays empty, so the run is not done
  # and runs again.
  # (return: the job's other runs go on.)
  [ "$status" -le 128 ] || return "$status"
  echo "$status" >"$out.status" || exit 3
fi
