#!/bin/sh
# Opens any world script in the viewer, which reads the fixed paths Data/...
# of its working folder: stages a folder under the build folder whose Data/
# holds the images and the world as Data/Scripts/AgentWorld.lua (with the
# world's lib/ folder beside it, if it has one), and starts the viewer there.
#
#   tools/run-world.sh WORLD.lua [VIEWER ARGUMENTS...]
#   make run WORLD=worlds/maze.lua
#
# The folder is BUILD/worlds/NAME, NAME the script's file name without .lua,
# and is staged afresh on every run. BUILD names the build folder (default
# build; relative to the repository or absolute). STAGE_ONLY=1 stages, prints
# the folder and starts nothing.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ]; then
  echo "usage: $0 WORLD.lua [VIEWER ARGUMENTS...]" >&2
  exit 2
fi
if [ ! -f "$1" ]; then
  echo "$0: no world script at $1" >&2
  exit 1
fi
world="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift

. "$root/tools/lib/common.sh"
build=$(tendwell_build "$root")
name=$(basename "$world" .lua)
stage="$build/worlds/$name"

rm -rf "$stage"
mkdir -p "$stage/Data/Scripts"
for image in "$root"/Data/*.bmp; do
  ln -s "$image" "$stage/Data/$(basename "$image")"
done
cp "$world" "$stage/Data/Scripts/AgentWorld.lua"
if [ -d "$(dirname "$world")/lib" ]; then
  cp -R "$(dirname "$world")/lib" "$stage/Data/Scripts/lib"
fi

if [ "${STAGE_ONLY:-0}" = 1 ]; then
  echo "$stage"
  exit 0
fi
if [ ! -x "$build/tendwell" ]; then
  echo "$0: no viewer at $build/tendwell: build it first (make build)." >&2
  exit 1
fi
"$root/tools/require-display.sh"
cd "$stage"
exec "$build/tendwell" "$@"
