#!/bin/sh
# Runs one world over a list of values of one of its tuning numbers and
# writes a CSV of their summaries and a plot (gnuplot) of one summary column
# against the value. A front on tools/experiment.sh: one parameter, one run
# per value, no repeats or scenarios; write an experiment file for those.
#
#   tools/sweep.sh [-o OUT.csv] [-p OUT.png] [-y COLUMN] [-j JOBS] WORLD NAME VALUE... [-- RUNNER OPTIONS...]
#   tools/sweep.sh -y goal_switches_per_min worlds/competing.lua SWITCH_MARGIN 0 0.1 0.2 0.4 -- --seconds 600
#
# Each run is: tendwell-sim --script WORLD --set NAME=VALUE --summary-csv
# RUNNER OPTIONS. The CSV has NAME as its first column and one row per value,
# in the order given; the other columns are the runner's summary columns,
# where a state_CODE column that a run never reached is 0. Defaults: OUT.csv
# sweep-NAME.csv, OUT.png the same name with .png, COLUMN hunger_mean, JOBS
# the number of cores. A run that fails ends the sweep with its error and
# exit code 1. BUILD names the build folder (default build).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/lib/common.sh"
me=tools/sweep.sh
usage() {
  echo "usage: $me [-o OUT.csv] [-p OUT.png] [-y COLUMN] [-j JOBS] WORLD NAME VALUE... [-- RUNNER OPTIONS...]" >&2
  exit 2
}
refuse() {
  printf '%s\n' "$me: $1 $(shown_text "$2") $3" >&2
  exit 2
}
# A path that starts with - would read as an option to the programs below.
plain_path() {
  case $1 in -*) printf './%s' "$1" ;; *) printf '%s' "$1" ;; esac
}
newline='
'

csv='' png='' column=hunger_mean jobs=$(nproc)
while getopts o:p:y:j: flag; do
  case $flag in
    o) csv=$OPTARG ;;
    p) png=$OPTARG ;;
    y) column=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 3 ] || usage
world=$1 name=$2
shift 2
csv=${csv:-sweep-$name.csv}
png=${png:-${csv%.csv}.png}

case $jobs in '' | *[!0-9]* | 0*) refuse "-j needs a whole number of at least 1, not" "$jobs" "" ;; esac
case $column in '' | *[!A-Za-z0-9_]*) refuse "-y" "$column" "is not a summary column's name" ;; esac
for path in "$world" "$csv" "$png"; do
  case $path in *"$newline"*) refuse "the name" "$path" "holds a line break" ;; esac
done
[ -f "$world" ] || refuse "no world file" "$world" ""
world=$(plain_path "$world")
csv=$(plain_path "$csv")
png=$(plain_path "$png")
command -v gnuplot >/dev/null || { echo "$me: gnuplot is needed for the plot" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Stopped: the folder goes, and the sweep ends by the same signal, so that a
# shell loop running it stops too.
ended() {
  rm -rf "$work"
  trap - EXIT "$1"
  kill "-$1" $$
  exit 1
}
trap 'ended INT' INT
trap 'ended TERM' TERM

# The experiment: the values, in the order given and as given, then the
# runner's own options. Every text reaches the file as a Lua string.
sim=$(tendwell_build "$root")/tendwell-sim
[ -x "$sim" ] || { echo "$me: no runner at $sim: build it first (make build)" >&2; exit 1; }
# Each NAME=VALUE as the runner and the viewer take it, in their words,
# before anything runs: one load of the world with every value.
sets=
for value in "$@"; do
  [ "$value" = -- ] && break
  sets="$sets --set $(shell_quote "$name=$value")"
done
if ! problem=$(eval "\"\$sim\" --load-only --script \"\$world\"$sets" 2>&1 >/dev/null); then
  printf '%s\n' "$problem" >&2
  exit 2
fi
count=0 values=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  printf '%s\n' "$1" >>"$work/values"
  values="$values, tonumber($(lua_quote "$1"))"
  count=$((count + 1))
  shift
done
[ $count -gt 0 ] || usage
[ $# -gt 0 ] && shift
options=
for option in "$@"; do options="$options $(lua_quote "$option"),"; done
abs_world=$(cd -- "$(dirname -- "$world")" && pwd)/$(basename -- "$world")
cat >"$work/sweep.lua" <<EOF
return {
  world = $(lua_quote "$abs_world"),
  parameters = { { $(lua_quote "$name")$values } },
  options = { $options },
  plot = {},
}
EOF

status=0
tools_out=$(sh "$root/tools/experiment.sh" -o "$work/runs" -j "$jobs" "$work/sweep.lua" 2>&1) || status=$?
if [ $status -ne 0 ]; then
  # The first failed run of failed.txt, by its value as given (the run's
  # number is its value's line); otherwise the experiment's own words.
  if [ -f "$work/runs/failed.txt" ]; then
    IFS= read -r first <"$work/runs/failed.txt"
    run=${first#run }
    run=${run%%,*}
    echo "$me: the run with $name=$(sed -n "${run}p" "$work/values") failed:" >&2
    awk 'NR > 1 && /^run / { exit } NR > 1 { print }' "$work/runs/failed.txt" >&2
    exit 1
  fi
  printf '%s\n' "$tools_out" >&2
  exit 1
fi

# NAME and the values as given, then the summary columns: those after the
# plan's own (run, NAME, scenario, repeat, seed), counted in its header, and
# before the version, the last.
{
  echo "$name"
  cat "$work/values"
} >"$work/first"
plan_columns=$(head -n 1 "$work/runs/stage/runs.csv" | tr , '\n' | wc -l)
columns=$(head -n 1 "$work/runs/results.csv" | tr , '\n' | wc -l)
cut -d, -f$((plan_columns + 1))-$((columns - 1)) "$work/runs/results.csv" | paste -d, "$work/first" - >"$work/sweep.csv"

index=$(head -n 1 "$work/sweep.csv" | tr , '\n' | grep -n -x -- "$column" | cut -d: -f1 || true)
if [ -z "$index" ]; then
  echo "$me: no column $column in the summary; there are: $(head -n 1 "$work/sweep.csv" | cut -d, -f2- | tr , ' ')" >&2
  exit 1
fi

gnuplot -e "data = $(gnuplot_quote "$work/sweep.csv"); output = $(gnuplot_quote "$work/sweep.png");
  title = $(gnuplot_quote "$(basename -- "$world"): $column against $name ($count runs)");
  xname = $(gnuplot_quote "$name"); yname = $(gnuplot_quote "$column"); y = $index" - <<'EOF'
set terminal pngcairo size 800,480 font "DejaVu Sans,10" noenhanced
set output output
set datafile separator ","
set title title
set xlabel xname
set ylabel yname
set grid
unset key
plot data using 1:y every ::1 with linespoints lw 2 pt 7 lc rgb "#1f9bbf"
set output
EOF
[ -s "$work/sweep.png" ] || { echo "$me: gnuplot wrote no plot" >&2; exit 1; }
mkdir -p -- "$(dirname -- "$csv")" "$(dirname -- "$png")"
cp -- "$work/sweep.csv" "$csv"
cp -- "$work/sweep.png" "$png"
echo "Wrote $csv and $png ($count runs, up to $jobs at a time)"
