#!/bin/sh
# Runs one world over a list of values of one of its tuning numbers, the runs
# in parallel on the machine's cores, and writes a CSV of their summaries and
# a plot (gnuplot) of one summary column against the value.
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
usage() {
  echo "usage: $0 [-o OUT.csv] [-p OUT.png] [-y COLUMN] [-j JOBS] WORLD NAME VALUE... [-- RUNNER OPTIONS...]" >&2
  exit 2
}

csv= png= column=hunger_mean jobs=$(nproc)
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

. "$root/tools/lib/common.sh"
sim=$(tendwell_build "$root")/tendwell-sim
if [ ! -x "$sim" ]; then
  echo "$0: no runner at $sim: build it first (make build)." >&2
  exit 1
fi
command -v gnuplot >/dev/null || { echo "$0: gnuplot is needed for the plot" >&2; exit 1; }

mkdir -p "$(dirname "$csv")" "$(dirname "$png")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The values, numbered in the order given, then the runner's own options.
count=0 values=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  echo "$count $1" >>"$work/jobs"
  values="$values $1"
  count=$((count + 1))
  shift
done
[ $count -gt 0 ] || usage
[ $# -gt 0 ] && shift
: >"$work/options"
for option in "$@"; do printf '%s\n' "$option" >>"$work/options"; done

# Each job reads the options back one per line, so they keep their spaces.
export SIM="$sim" WORLD="$world" NAME="$name" WORK="$work"
xargs -P "$jobs" -n 2 sh -c '
  set -- "$1" "$2"
  i=$1 value=$2
  set --
  while IFS= read -r option; do set -- "$@" "$option"; done <"$WORK/options"
  "$SIM" --script "$WORLD" --set "$NAME=$value" --summary-csv "$@" >"$WORK/$i.csv" 2>"$WORK/$i.err" ||
    echo "$value" >"$WORK/$i.failed"
' sh <"$work/jobs"

i=0
while [ $i -lt $count ]; do
  if [ -e "$work/$i.failed" ]; then
    echo "$0: the run with $name=$(cat "$work/$i.failed") failed:" >&2
    cat "$work/$i.err" >&2
    exit 1
  fi
  files="${files:-} $work/$i.csv"
  i=$((i + 1))
done

# One table from the runs' header-and-row pairs: the columns of the first run,
# then every state column any run has, in the order of their codes.
# shellcheck disable=SC2086
awk -F, -v name="$name" -v values="$values" '
  FNR == 1 { run++; for (c = 1; c <= NF; c++) header[run, c] = $c; next }
  FNR == 2 {
    for (c = 1; c <= NF; c++) {
      column = header[run, c]
      cell[run, column] = $c
      if (column in seen) continue
      seen[column] = 1
      if (column ~ /^state_/) states[++stateCount] = column; else plain[++plainCount] = column
    }
  }
  END {
    for (i = 2; i <= stateCount; i++) {
      s = states[i]
      for (j = i - 1; j >= 1 && substr(states[j], 7) + 0 > substr(s, 7) + 0; j--) states[j + 1] = states[j]
      states[j + 1] = s
    }
    split(values, value, " ")
    line = name
    for (i = 1; i <= plainCount; i++) line = line "," plain[i]
    for (i = 1; i <= stateCount; i++) line = line "," states[i]
    print line
    for (r = 1; r <= run; r++) {
      line = value[r]
      for (i = 1; i <= plainCount; i++) line = line "," cell[r, plain[i]]
      for (i = 1; i <= stateCount; i++) line = line "," ((r, states[i]) in cell ? cell[r, states[i]] : 0)
      print line
    }
  }' $files >"$csv" || exit 1

index=$(head -n 1 "$csv" | tr , '\n' | grep -n -x -- "$column" | cut -d: -f1 || true)
if [ -z "$index" ]; then
  echo "$0: no column $column in the summary; there are: $(head -n 1 "$csv" | cut -d, -f2- | tr , ' ')" >&2
  exit 1
fi

rm -f "$png"
gnuplot <<EOF
set terminal pngcairo size 800,480 font "DejaVu Sans,10" noenhanced
set output "$png"
set datafile separator ","
set title "$(basename "$world"): $column against $name ($count runs)"
set xlabel "$name"
set ylabel "$column"
set grid
unset key
plot "$csv" using 1:$index every ::1 with linespoints lw 2 pt 7 lc rgb "#1f9bbf"
EOF
[ -s "$png" ] || { echo "$0: gnuplot wrote no plot" >&2; exit 1; }
echo "Wrote $csv and $png ($count runs, up to $jobs at a time)"
