#!/bin/sh
# Figures of a simulated hour of a world script, for docs/default-world.md:
# collapses, share of time walking, goal switches per minute and each need's
# mean and max, as one Markdown table row per layout.
#
#   tools/world-figures.sh [--script PATH] [--sim PATH] LAYOUT...
# The runner is BUILD's tendwell-sim (BUILD names the build folder) unless
# --sim names one.
#
# Layouts: open (nothing placed), maze (the far-bed maze), line (a wall
# across the floor between the agent and the fridge and sink), column (a
# wall up the floor between the fridge and the sink), serpentine (wall rows
# at z = 5, 7, ..., 17, each open at one end, alternately), rooms (each
# fixture in a walled corner room with a door), longwall (the bed behind a
# wall across the floor, open at one end), random:SEED (60 walls at cells
# drawn by SEED). `--walls LAYOUT` prints a layout's --place options
# instead. `--urgency` prints instead the mean urgency (0.25 n + 0.75 n^3 of
# each need n, averaged over the three needs and every frame) and each
# need's seconds at 1. `--fair` prints the runner's fair measure F = D +
# 0.01 W, its discomfort D and walking share W, the mean urgency, the
# seconds at 1, the share of state 0 (idle) and the states that lasted
# under a second, as the runner's --summary-csv gives them.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/lib/common.sh"
sim=$(tendwell_build "$root")/tendwell-sim
urgency=0
script=$root/Data/Scripts/AgentWorld.lua

# A wall row at z from x0 to x1, as tendwell-sim options.
row() { x=$2; while [ "$x" -le "$3" ]; do printf ' --place wall@%s.5,%s.5' "$x" "$1"; x=$((x + 1)); done; }
# A wall column at x from z0 to z1.
column() { z=$2; while [ "$z" -le "$3" ]; do printf ' --place wall@%s.5,%s.5' "$1" "$z"; z=$((z + 1)); done; }

walls() {
  case $1 in
    open) ;;
    # Corridors one cell wide: the bed is 91 steps from the start, 108
    # from the fridge and 123 from the sink.
    maze) row 9 2 20; row 11 1 19; row 13 2 20; row 15 1 19; row 17 2 20 ;;
    line) row 6 3 20 ;;
    # The way from the fridge to the sink goes round by the bed.
    column) column 12 1 17 ;;
    serpentine) for z in 5 9 13 17; do row $z 1 19; done; for z in 7 11 15; do row $z 2 20; done ;;
    # Doors face the middle of the floor.
    rooms) row 6 1 5; column 6 1 3; column 6 5 5
           row 6 16 20; column 15 1 3; column 15 5 5
           row 15 16 20; column 15 16 16; column 15 18 20 ;;
    longwall) row 15 4 20 ;;
    # Never on a fixture or the agent's first cell, so nothing is refused.
    random:*[!0-9]* | random:) echo "random needs a number: $1" >&2; exit 2 ;;
    random:*) awk -v seed="${1#random:}" 'BEGIN {
        srand(seed)
        while (n < 60) {
          x = int(rand() * 20) + 1; z = int(rand() * 20) + 1; k = x "," z
          if (k == "3,3" || k == "18,3" || k == "18,18" || k == "10,10" || (k in taken)) continue
          taken[k] = 1; n++
          printf " --place wall@%s.5,%s.5", x, z
        }
      }' ;;
    *) echo "unknown layout: $1" >&2; exit 2 ;;
  esac
}

while [ $# -gt 0 ]; do
  case $1 in
    --script) script=$2; shift 2 ;;
    --sim) sim=$2; shift 2 ;;
    --walls) walls "$2"; echo; exit 0 ;;
    --urgency) urgency=1; shift ;;
    --fair) urgency=2; shift ;;
    *) break ;;
  esac
done

for layout in "$@"; do
  walls=$(walls "$layout")
  if [ "$urgency" = 2 ]; then
    # shellcheck disable=SC2086  # the options are words on purpose
    "$sim" --script "$script" --seconds 3600 --summary-csv $walls |
      awk -F, -v layout="$layout" '
      NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
      {
        printf "| %s | %.4f | %.4f | %.1f %% | %.3f | %.0f / %.0f / %.0f | %.1f %% | %d |\n", layout, $col["fair"],
          $col["discomfort"], 100 * $col["walking"], $col["urgency_mean"], $col["hunger_top_seconds"],
          $col["thirst_top_seconds"], $col["tired_top_seconds"], 100 * $col["state_0"], $col["short_states"]
      }'
    continue
  fi
  # The trace of every frame in a file, the summary on the pipe: goal
  # switches are the runner's own figure, one definition for every tool.
  trace=$(mktemp)
  # shellcheck disable=SC2086  # the options are words on purpose
  if ! "$sim" --script "$script" --seconds 3600 --every 1 --summary-csv --trace-file "$trace" $walls >"$trace.summary"; then
    rm -f "$trace" "$trace.summary"
    exit 1
  fi
  awk -F, -v layout="$layout" -v urgency="$urgency" '
    # Columns by their names in the header of each file.
    FNR == 1 { for (i = 1; i <= NF; i++) col[FILENAME, $i] = i; next }
    FILENAME != trace { switches = $col[FILENAME, "goal_switches_per_min"]; next }
    {
      rows++
      s = $col[trace, "playerState"]; px = $col[trace, "playerX"]; pz = $col[trace, "playerZ"]
      if (s == 2 && state != 2) collapses++
      if (rows > 1 && (px != x || pz != z)) moving++
      for (k = 1; k <= 3; k++) {
        n = $col[trace, need[k]]
        sum[k] += n; if (n > max[k]) max[k] = n
        u += (0.25 * n + 0.75 * n * n * n) / 3
        # The trace rounds to four decimals; a need at 1 is clamped there.
        if (n >= 0.99995) top[k] += $col[trace, "t"] - t
      }
      state = s; x = px; z = pz; t = $col[trace, "t"]
    }
    BEGIN { split("hunger thirst tired", need, " ") }
    END {
      if (urgency) {
        printf "| %s | %.3f | %.0f / %.0f / %.0f |\n", layout, u / rows, top[1], top[2], top[3]
        exit
      }
      printf "| %s | %d | %.1f %% | %.2f |", layout, collapses, 100 * moving / (rows - 1), switches
      for (k = 1; k <= 3; k++) printf " %.2f / %.2f |", sum[k] / rows, max[k]
      printf "\n"
    }' trace="$trace" "$trace.summary" "$trace"
  rm -f "$trace" "$trace.summary"
done
