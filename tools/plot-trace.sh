#!/bin/sh
# Plots a tendwell-sim trace: the three needs over time, and the agent's state
# below them, each code the trace holds labelled with the name the world gave
# it (its stateNames, the trace's state column) or else with its number.
#   tools/plot-trace.sh TRACE.csv OUT.png [TITLE]
#   build/tendwell-sim --seconds 180 | tools/plot-trace.sh - default.png
# The picture is written whole or not at all: a failed plot leaves no file.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 TRACE.csv OUT.png [TITLE]   (TRACE.csv may be - for standard input)" >&2
  exit 2
fi
trace=$1
out=$2
title=${3:-Tendwell world}
# A name that starts with - is a file here, never an option of a command.
case $trace in -?*) trace=./$trace ;; esac
case $out in -*) out=./$out ;; esac

# gnuplot reads its data twice, so standard input is kept in a file; the
# picture goes to a file beside OUT.png and takes its name once it is whole.
data=$(mktemp)
steps=$(mktemp)
states=$(mktemp)
partial=""
trap 'rm -f "$data" "$steps" "$states" ${partial:+"$partial"}' EXIT
trap 'exit 1' INT TERM
if [ "$trace" = "-" ]; then cat >"$data"; else cat -- "$trace" >"$data"; fi

header=$(head -n 1 "$data")
# The columns it plots, wherever they are, and the label last.
for column in t hunger thirst tired playerState; do
  case ,$header, in
    *,$column,*,state,) ;;
    *) echo "$0: $trace is not a tendwell-sim trace (header: $header)" >&2; exit 1 ;;
  esac
done
if [ "$(wc -l <"$data")" -lt 2 ]; then
  echo "$0: $trace has no rows" >&2
  exit 1
fi

# The state panel's own files, tab-separated, since a label may hold commas:
# time and code, and each code met with its label. gnuplot reads a label as
# data, never as a command; a double quote would start a string there, so it
# becomes a single one.
awk -v steps="$steps" -v states="$states" '
# The columns by their names in the header; the label, which may hold
# commas, is the last and takes the rest of the line.
NR == 1 { columns = split($0, head, ","); for (i = 1; i <= columns; i++) col[head[i]] = i; next }
{
  line = $0
  for (i = 1; i < columns; i++) {
    at = index(line, ",")
    if (at == 0) { field[i] = line; line = ""; continue }
    field[i] = substr(line, 1, at - 1)
    line = substr(line, at + 1)
  }
  code = field[col["playerState"]]
  if (code !~ /^-?[0-9.]+(e[-+]?[0-9]+)?$/) next
  print field[col["t"]] "\t" code > steps
  label = line
  if (substr(label, 1, 1) == "\"") { label = substr(label, 2, length(label) - 2); gsub(/""/, "\"", label) }
  gsub(/\t/, " ", label)
  gsub(/"/, "'"'"'", label)
  if (label != "" || !(code in name)) name[code] = label == "" ? code : label
}
END { for (code in name) print code "\t" name[code] > states }' "$data"
if [ ! -s "$states" ]; then
  echo "$0: $trace has no playerState codes to plot" >&2
  exit 1
fi
range=$(sort -g "$states" | awk -F '\t' 'NR == 1 { low = $1 } { high = $1 } END { printf "%s:%s", low - 0.5, high + 0.5 }')

partial=$(mktemp "$out.XXXXXX") || { echo "$0: cannot write beside $out" >&2; exit 1; }

. "$(dirname "$0")/lib/common.sh"

# The texts reach gnuplot as variables, never as part of its commands.
gnuplot -e "title = $(gnuplot_quote "$title"); output = $(gnuplot_quote "$partial"); data = $(gnuplot_quote "$data"); steps = $(gnuplot_quote "$steps"); states = $(gnuplot_quote "$states"); low = ${range%:*}; high = ${range#*:}" \
  - <<'EOF'
set terminal pngcairo size 900,560 font "DejaVu Sans,10" noenhanced
set output output
set datafile separator ","
set multiplot title title

set lmargin 14
set rmargin 4
set origin 0, 0.32
set size 1, 0.62
set yrange [0:1.05]
set ylabel "need (0 satisfied, 1 critical)"
set format x ""
set grid
set key inside top left horizontal opaque
set datafile columnheaders
plot data using "t":"hunger" with lines lw 2 lc rgb "#c0392b" title "hunger", \
     "" using "t":"thirst" with lines lw 2 lc rgb "#1f9bbf" title "thirst", \
     "" using "t":"tired" with lines lw 2 lc rgb "#27ae60" title "tired"
set datafile nocolumnheaders

set origin 0, 0.02
set size 1, 0.32
set yrange [low:high]
set datafile separator "\t"
set ylabel "state"
set format x "%g"
set xlabel "simulated seconds"
unset key
plot steps using 1:2 with steps lw 2 lc rgb "#34495e" title "playerState", \
     states using (NaN):1:ytic(2) notitle
unset multiplot
set output
EOF
chmod a+r "$partial"  # mktemp made it private
mv -f -- "$partial" "$out"
partial=""
