#!/bin/sh
# Takes the README's picture: runs the program on the default world from the
# repository root, lets it settle, and saves its window as a PNG.
#
#   tools/screenshot.sh [output.png]     (default docs/screenshot.png)
#   WORLD=worlds/maze.lua PLACE=0 tools/screenshot.sh docs/world-maze.png
#
# BUILD names the build folder (default build); SETTLE the seconds to wait
# (default 4); PLACE=0 leaves out the few items placed first with the keys 1
# to 4, as a user would. Without a display that answers it starts an Xvfb of
# its own.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
# A display silent for 5 seconds (a stopped server) is as good as none.
if [ -z "${DISPLAY:-}" ] || ! timeout -k 2 5 xdpyinfo >/dev/null 2>&1; then
  exec "$root/tools/with-display.sh" "$0" "$@"
fi

. "$root/tools/lib/common.sh"
binary="$(tendwell_build "$root")/tendwell"
output=${1:-$root/docs/screenshot.png}
settle=${SETTLE:-4}
title="Marrowby - Tendwell"

if [ ! -x "$binary" ]; then
  echo "No program at $binary: build it first (make build)." >&2
  exit 1
fi

# The world script and the images are found relative to the working directory.
# WORLD=path shows that world instead, staged by tools/run-world.sh.
if [ -n "${WORLD:-}" ]; then
  "$root/tools/run-world.sh" "$WORLD" >/dev/null &
else
  cd "$root"
  "$binary" >/dev/null &
fi
pid=$!
stop() {
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
}
trap 'status=$?; stop; exit $status' EXIT
trap 'exit 1' INT TERM

if ! window=$("$root/tools/find-window.sh" "$pid" "$title"); then
  echo "The program showed no window titled \"$title\"." >&2
  exit 1
fi

# Place an item of each kind and a short wall with real key presses at the
# cells under the pointer; each pick needs a frame after the pointer moves.
place() {
  xdotool mousemove --sync --window "$window" "$2" "$3"
  sleep 0.3
  xdotool key "$1"
}
if [ "${PLACE:-1}" != 0 ]; then
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  place 1 150 250
  place 2 390 210
  place 3 200 330
  for x in 250 266 282 298 314; do place 4 "$x" 150; done
fi

# The pick marker follows the pointer: hover it over the floor, left of the
# middle and towards the near edge.
xdotool mousemove --window "$window" 330 330
sleep "$settle"

mkdir -p "$(dirname "$output")"
import -window "$window" "$output"
echo "Saved $output"
