#!/bin/sh
# The tables and plots of an experiment whose runs are all done, written in
# the experiment's folder (the working folder):
#   sh tools/experiment/results.sh TOOLS WORLD
# TOOLS is the folder of the experiment's Lua and gnuplot templates;
# tools/experiment.sh sources it with the two arguments set, so that no
# shell is started for it. results.csv, samples.csv, table.csv and
# failed.txt (each failed run with its error and replay) come from one Lua
# (results.lua), every plot from one gnuplot. Exit code 1 when a run failed
# or a plot could not be made, after everything is written.
set -eu
tools=$1 world=$2
. "$tools/../lib/common.sh"
me=tools/experiment.sh

# What a step killed before this one left unfinished (the folder has one
# owner at a time, so every .part file here is a dead writer's), and the
# plots of the runs before: the new ones replace them whole or not at all.
for part in *.part; do
  [ ! -f "$part" ] || rm -f -- "$part"
done
rm -f plot-*.png heat-*.png
status=0
lua5.1 "$tools/results.lua" "$tools" "$(gnuplot_quote "${world##*/}")" || status=1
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
        plot=${line#'# plot: '}
        if [ -s "$plot.part" ]; then
          mv -f -- "$plot.part" "$plot"
        else
          echo "$me: gnuplot wrote no $plot" >&2
          rm -f -- "$plot.part"
          status=1
        fi
        ;;
    esac
  done <plots.gp
  rm -f plots.gp
fi

[ "$status" = 0 ] || exit 1
runs=0
while read -r _; do runs=$((runs + 1)); done <stage/runs.csv
echo "$me: $((runs - 1)) runs; results.csv, table.csv and any plots are in $PWD"
