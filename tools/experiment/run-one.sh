#!/bin/sh
# One run of an experiment, on whichever machine GNU parallel picked:
#   sh stage/run-one.sh RUN
# from a folder holding stage/ (the runner, the world as world/world.lua with
# its lib/, and args, the runs' options one run a line). Writes runs/RUN.csv
# (the summary), runs/RUN.trace (the samples, or empty), runs/RUN.err and
# last runs/RUN.status (the runner's exit code): a run whose status file is
# there is done, whatever else happened. Each file is written beside its name
# and renamed when whole, so a run cut short leaves no file that looks done.
# Exits non-zero only when the run could not be recorded.
set -u
run=$1
case $run in '' | *[!0-9]*) echo "run-one.sh: bad run number" >&2; exit 3 ;; esac
mkdir -p runs || exit 3

line=$(sed -n "${run}p" stage/args) || exit 3
[ -n "$line" ] || { echo "run-one.sh: no run $run in stage/args" >&2; exit 3; }
# One option per tab-separated field; no field is empty or holds a tab.
tab=$(printf '\t')
set -f
IFS=$tab
# shellcheck disable=SC2086
set -- $line
unset IFS
set +f

part=runs/$run.part
trace=
for option in "$@"; do
  [ "$option" = --every ] && trace=1
done
rm -f "$part.trace"
if [ -n "$trace" ]; then
  stage/tendwell-sim --script stage/world/world.lua --summary-csv "$@" --trace-file "$part.trace" \
    >"$part.csv" 2>"$part.err"
else
  stage/tendwell-sim --script stage/world/world.lua --summary-csv "$@" >"$part.csv" 2>"$part.err"
fi
status=$?
[ -e "$part.trace" ] || : >"$part.trace"
echo "$status" >"$part.status" &&
  mv -f "$part.csv" "runs/$run.csv" && mv -f "$part.trace" "runs/$run.trace" &&
  mv -f "$part.err" "runs/$run.err" && mv -f "$part.status" "runs/$run.status" || exit 3
