#!/bin/sh
# Runs the real viewer under valgrind memcheck for a few hundred frames, with
# placements from real key presses and from the world script itself, and one
# error box shown and dismissed. Fails on any invalid read or write, use of an
# uninitialised value or definite or possible leak that tests/drivers/valgrind.supp
# does not suppress; that file covers the graphics, X, GLUT and FLTK
# libraries' own frames only.
#   tests/drivers/memcheck.sh     (needs a display; BUILD names the build folder)
# No wall-clock limit applies: a busy machine only slows valgrind down. A run
# is stopped as stalled when it goes MEMCHECK_IDLE seconds (default 60)
# without using a second of processor time, and as runaway when it has used
# MEMCHECK_BUDGET processor seconds (default 600; a run takes about 55).
# MEMCHECK_FRAMES sets the frame count, MEMCHECK_OPTIONS adds valgrind options
# (--track-origins=yes, --gen-suppressions=all) and MEMCHECK_LOG names a file
# to keep valgrind's whole report in.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/lib/common.sh"
build=$(cd "$(tendwell_build "$root")" && pwd) || exit 1
program="$build/tendwell"
frames=${MEMCHECK_FRAMES:-300}
title='Marrowby - Tendwell'

work=$(mktemp -d /tmp/tendwell-memcheck-XXXXXX)
pid=""
watchdog=""
cleanup() {
  [ -n "$watchdog" ] && kill "$watchdog" 2>/dev/null
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "${MEMCHECK_LOG:-}" ] && cp "$work/valgrind.log" "$MEMCHECK_LOG" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "memcheck: $*" >&2
  [ -f "$work/stopped" ] && echo "memcheck: the run was stopped: $(cat "$work/stopped")" >&2
  # Each of valgrind's reports runs from its headline to a blank line.
  [ -f "$work/valgrind.log" ] && sed -n \
    '/Invalid\|uninitialised\|Syscall param\|Mismatched\|overlap\|Argument\|lost in loss\|ERROR SUMMARY/,/^==[0-9]*== $/p' \
    "$work/valgrind.log" | head -n 600 >&2
  echo "memcheck: program stderr:" >&2
  head -c 2000 "$work/stderr.txt" >&2
  exit 1
}

# The default world, with every host call of a placement function reported on
# stdout, items placed by Update itself, and one failing Update at frame 5.
mkdir -p "$work/Data/Scripts"
for image in "$root"/Data/*.bmp; do ln -s "$image" "$work/Data/"; done
# The default world ends in a return, so it is run by dofile, not appended to.
ln -s "$root/Data/Scripts/AgentWorld.lua" "$work/Data/Scripts/DefaultWorld.lua"
ln -s "$root/Data/Scripts/lib" "$work/Data/Scripts/lib"
cat >"$work/Data/Scripts/AgentWorld.lua" <<'EOF'
dofile("Data/Scripts/DefaultWorld.lua")

local placers = {}
for _, name in ipairs({ "AddFood", "AddWater", "AddCaffeine", "AddWall" }) do
  local add = _G[name]
  placers[#placers + 1] = add
  _G[name] = function(x, z)
    print(string.format("placed %s", name))
    add(x, z)
  end
end
local update, frame = Update, 0
function Update(dt, zero)
  update(dt, zero)
  frame = frame + 1
  if frame == 5 then error("memcheck: one failing Update") end
  local i = math.floor(frame / 2)
  placers[i % 4 + 1](2.5 + (i * 7) % 17, 2.5 + (i * 3) % 17)
end
EOF

cd "$work" || exit 1
start=$(date +%s)
# llvmpipe's generated code runs far faster under valgrind than softpipe's
# interpreter; without its rasteriser threads the run is a single thread.
# The driver's own frames need --keep-debuginfo (see tests/drivers/valgrind.supp).
GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=0 TENDWELL_EXIT_AFTER_FRAMES=$frames valgrind \
  --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,possible \
  --suppressions="$root/tests/drivers/valgrind.supp" --keep-debuginfo=yes --num-callers=40 \
  ${MEMCHECK_OPTIONS:-} --log-file="$work/valgrind.log" \
  "$program" >"$work/stdout.txt" 2>"$work/stderr.txt" &
pid=$!

# valgrind runs the viewer in its own process (so /proc/$pid is the
# viewer's), slowly; the watchdog below bounds every wait.
find_window() { "$root/tools/find-window.sh" "$pid" "$1" 0; }

# Fields of /proc/PID/stat, counted after the command name, which is in
# parentheses: the processor time used, in clock ticks (14 and 15), and the
# start time (22), which tells the process from a later one with its number.
ticks() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $12 + $13 }'; }
started() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $20 }'; }

# A run that stalls (a key press that never arrives, say) or never ends is
# stopped here, with the report of what happened so far.
idle=${MEMCHECK_IDLE:-60}
budget=${MEMCHECK_BUDGET:-600}
hz=$(getconf CLK_TCK)
(
  start=$(started "$pid")
  mark=$(ticks "$pid")
  quiet=0
  while sleep 2; do
    now=$(ticks "$pid")
    [ -n "$now" ] || break
    if [ $((now - mark)) -ge "$hz" ]; then
      mark=$now
      quiet=0
    else
      quiet=$((quiet + 2))
    fi
    if [ "$quiet" -ge "$idle" ]; then
      echo "stalled: no processor second in $idle s" >"$work/stopped"
    elif [ "$now" -ge $((budget * hz)) ]; then
      echo "runaway: $budget processor seconds used" >"$work/stopped"
    else
      continue
    fi
    kill "$pid"
    sleep 5
    # valgrind waiting for a debugger ignores the first signal.
    [ "$(started "$pid")" = "$start" ] && kill -KILL "$pid"
    break
  done
) >/dev/null 2>&1 &
watchdog=$!

box=$(find_window ERROR) || fail "no error box came up"
# The box is modal: no frame is drawn until it is dismissed. Focus can be slow
# to arrive under valgrind, and "windowfocus --sync" may wait for ever, so
# press Return until the box has gone.
while xdotool getwindowname "$box" >/dev/null 2>&1; do
  xdotool windowfocus "$box" sleep 0.5 key Return sleep 1 2>/dev/null
done
window=$(find_window "$title") || fail "no viewer window"
# A small window keeps the software rasteriser's share of the run short.
timeout 30 xdotool windowsize --sync "$window" 200 200 2>/dev/null
timeout 30 xdotool windowfocus --sync "$window" 2>/dev/null
for spot in "100 120 1" "60 150 2" "140 160 3" "120 110 4" "80 170 4" "150 130 1"; do
  set -- $spot
  xdotool mousemove --window "$window" "$1" "$2" sleep 0.3 key "$3" 2>/dev/null
done
xdotool mousedown 1 mousemove_relative -- 15 10 mouseup 1 key w a s d 2>/dev/null

wait "$pid"
status=$?
pid=""
kill "$watchdog" 2>/dev/null
[ -f "$work/stopped" ] && fail "no result"
seconds=$(( $(date +%s) - start ))
grep -q "ERROR SUMMARY" "$work/valgrind.log" 2>/dev/null || fail "valgrind did not finish"
[ "$status" -eq 0 ] || fail "exit code $status after $seconds s (99: valgrind found errors)"
grep -q ": memcheck: one failing Update$" "$work/stderr.txt" || fail "the error box text is missing"
for name in AddFood AddWater AddCaffeine AddWall; do
  grep -q "^placed $name\$" "$work/stdout.txt" || fail "no key press reached $name"
done
echo "memcheck: $frames frames in $seconds s: $(grep -o 'ERROR SUMMARY.*' "$work/valgrind.log")"
