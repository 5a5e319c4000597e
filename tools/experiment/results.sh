#!/bin/sh
# The tables and plots of an experiment whose runs are all done, written in
# the experiment's folder (the working folder):
#   sh tools/experiment/results.sh ROOT RUNNER WORLD
# tools/experiment.sh sources it with the same three arguments set, so that
# no shell is started for it. results.csv, samples.csv and table.csv come
# from one Lua (results.lua), every plot from one gnuplot; failed.txt lists
# each failed run with its error and replay. Exit code 1 when a run failed
# or a plot could not be made, after everything is written.
set -eu
root=$1 sim=$2 world=$3
. "$root/tools/lib/common.sh"
me=tools/experiment.sh

# The failed runs with their error and replay; only these start programs.
rm -f failed.txt plot-*.png heat-*.png
failed=0 runs=0
tab='	'
{
  read -r _
  while IFS= read -r row; do
    runs=$((runs + 1))
    run=${row%%,*}
    read -r status <"runs/$run.status"
    [ "$status" = 0 ] && continue
    failed=$((failed + 1))
    # The options one a line, each quoted for the shell.
    replay="$(shell_quote "$sim") --summary --script $(shell_quote "$world")"
    IFS= read -r line <"stage/args.d/$run"
    set -f
    IFS=$tab
    # shellcheck disable=SC2086
    set -- $line
    unset IFS
    set +f
    # The summary alone: --every only paces the samples.
    skip=
    for option in "$@"; do
      if [ -n "$skip" ]; then skip=; continue; fi
      [ "$option" = --every ] && { skip=1; continue; }
      replay="$replay $(shell_quote "$option")"
    done
    {
      echo "run $row (exit code $status):"
      sed 's/^/  /' "runs/$run.err"
      echo "  replay: $replay"
    } >>failed.txt
  done
} <stage/runs.csv

status=0
lua5.1 "$root/tools/experiment/results.lua" "$root/tools/experiment" "$(gnuplot_quote "${world##*/}")" || status=1
if [ -f plots.gp ]; then
  # gnuplot's own words only when it failed: its notes on ranges it widened
  # are no news to the user.
  if ! gnuplot plots.gp 2>gnuplot.log; then
    cat gnuplot.log >&2
    status=1
  fi
  rm -f gnuplot.log
  while IFS= read -r line; do
    case $line in
      '# plot: '*)
        [ -s "${line#'# plot: '}" ] || { echo "$me: gnuplot wrote no ${line#'# plot: '}" >&2; status=1; }
        ;;
    esac
  done <plots.gp
  rm -f plots.gp
fi

if [ "$failed" -gt 0 ]; then
  echo "$me: $failed of $runs runs failed; each is in $PWD/failed.txt with its error and replay command" >&2
  exit 1
fi
[ "$status" = 0 ] || exit 1
echo "$me: $runs runs; results.csv, table.csv and any plots are in $PWD"
