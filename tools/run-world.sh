#!/bin/sh
# Opens any world script in the viewer (tendwell --script WORLD, from the
# repository, where Data/ is), after a short contract check.
#
#   tools/run-world.sh [OPTIONS] [--] WORLD.lua [VIEWER ARGUMENTS...]
#   make run WORLD=worlds/maze.lua [WATCH=1]
#
#   --watch           restart the viewer whenever WORLD.lua or its lib/ folder
#                     changes (inotifywait), until Ctrl-C
#   --set NAME=VALUE  set the world's number global NAME to VALUE after it has
#                     loaded and before the first Update, as tendwell-sim does
#   --speed K         K Updates for every drawn frame: the world's time runs K
#                     times as fast
#   --no-check        skip the short contract check before the window opens
#   --from DIR        a relative WORLD is looked for in DIR (default: the
#                     working folder), then in the repository; make run passes
#                     the folder it was typed in
#
# Before the window opens, tendwell-sim's checker runs the world for 30
# simulated seconds and prints each breach or warning in a line; the window
# opens anyway. When the viewer ends with exit code 1 (a list or pair global
# it could not read, about which it says nothing), this names the global.
# BUILD names the build folder (default build; relative to the repository or
# absolute).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/lib/common.sh"
me=run-world.sh

usage() {
  sed -n '8,18p' "$0" | sed 's/^# \{0,1\}//' >&2
  echo "usage: tools/run-world.sh [--watch] [--set NAME=VALUE]... [--speed K] [--no-check] [--from DIR] [--] WORLD.lua [VIEWER ARGUMENTS...]" >&2
}
fail() {
  echo "$me: $*" >&2
  exit 2
}

watch=0
check=1
speed=1
from=""
sets=""            # shell-quoted --set words for the runner and the viewer
viewer_options=""  # shell-quoted words of the viewer's own options
while [ $# -gt 0 ]; do
  case $1 in
    --watch) watch=1 ;;
    --no-check) check=0 ;;
    --set|--speed|--from)
      [ $# -ge 2 ] || fail "$1 needs a value"
      case $1 in
        --set)
          # The runner and the viewer take or refuse it, in their words.
          sets="$sets --set $(shell_quote "$2")"
          ;;
        --speed)
          printf '%s\n' "$2" | grep -Eqx '([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?' ||
            fail "--speed needs a number above 0: $(shell_quote "$2")"
          speed=$2
          viewer_options="$viewer_options --speed $(shell_quote "$2")"
          ;;
        --from) from=$2 ;;
      esac
      shift
      ;;
    -h|--help) usage; exit 0 ;;
    --) shift; break ;;
    -*)
      echo "$me: unknown option $(shell_quote "$1") (a world whose name starts with - goes after --, or as ./$1)" >&2
      usage
      exit 2
      ;;
    *) break ;;
  esac
  shift
done
if [ $# -lt 1 ]; then
  usage
  exit 2
fi
awk -v k="$speed" 'BEGIN { exit !(k + 0 > 0) }' || fail "--speed needs a number above 0: $(shell_quote "$speed")"

# The world's absolute path: a relative one is looked for where the command
# was typed (--from), then in the repository.
given=$1
shift
case $given in
  /*) world=$given ;;
  *)
    world=""
    [ -n "$from" ] || from=$(pwd)
    for base in "$from" "$root"; do
      if [ -f "$base/$given" ]; then
        world="$base/$given"
        break
      fi
    done
    if [ -z "$world" ]; then
      if [ "$from" != "$root" ]; then
        echo "$me: no world script at $(shell_quote "$given"): looked in $(shell_quote "$from") (where the command was typed) and in $(shell_quote "$root") (the repository)" >&2
      else
        echo "$me: no world script at $(shell_quote "$given") (looked in the repository, $(shell_quote "$root"))" >&2
      fi
      exit 1
    fi
    ;;
esac
if [ ! -f "$world" ]; then
  echo "$me: no world script at $(shell_quote "$given")" >&2
  exit 1
fi
folder=$(cd -- "$(dirname -- "$world")" && pwd)
file=$(basename -- "$world")
world="$folder/$file"

build=$(tendwell_build "$root")
runner="$build/tendwell-sim"
viewer_options="$sets$viewer_options"

# The checker's short run: its breach (with the replay line) or its warnings,
# one line each. Exit code 2 (a bad --set) stops everything.
check_output=""
check_world() {
  check_output=""
  [ "$check" = 1 ] || return 0
  if [ ! -x "$runner" ]; then
    echo "$me: no runner at $runner: the contract check is skipped (make run builds it)" >&2
    return 0
  fi
  status=0
  check_output=$(eval "\"\$runner\" --check --seconds 30 --script \"\$world\"$sets" 2>&1) || status=$?
  if [ $status = 2 ]; then
    printf '%s\n' "$check_output" >&2
    exit 2
  fi
  printf '%s\n' "$check_output" | grep -v -e '^tendwell-sim: check passed' -e 'placements before it' >&2 || true
}

# What exit code 1 of the viewer means, and which global it was.
explain_exit() {
  echo "$me: the viewer ended with exit code 1: a list or pair global (or a list entry up to its size) was not a table when it read it, which the viewer does not report." >&2
  found=$(printf '%s\n' "$check_output" | grep -m 1 '^tendwell-sim: check failed' || true)
  if [ -z "$found" ] && [ -x "$runner" ]; then
    # A row every frame: the runner reads every list entry only on a row's
    # frame, and the frame it names must be the one that broke.
    found=$(eval "\"\$runner\" --seconds 120 --every 1 --script \"\$world\"$sets" 2>&1 >/dev/null |
      grep -m 1 '^tendwell-sim:' || true)
  fi
  if [ -n "$found" ]; then
    echo "$me: the runner found it: ${found#tendwell-sim: }" >&2
  else
    echo "$me: the runner found none without placements; a placement may have caused it: $(shell_quote "$runner") --check --script $(shell_quote "$world")" >&2
  fi
}

if [ ! -x "$build/tendwell" ]; then
  echo "$me: no viewer at $build/tendwell: build it first (make build)." >&2
  exit 1
fi
"$root/tools/require-display.sh"

if [ "$watch" = 0 ]; then
  check_world
  # In the background, so that SIGTERM or Ctrl-C here stops the viewer too
  # (a background job ignores SIGINT itself).
  (cd -- "$root" && eval "exec \"\$build/tendwell\" --script \"\$world\"$viewer_options \"\$@\"") &
  viewer=$!
  trap 'kill "$viewer" 2>/dev/null; wait "$viewer"; exit 130' INT
  trap 'kill "$viewer" 2>/dev/null; wait "$viewer"; exit 143' TERM HUP
  status=0
  wait "$viewer" || status=$?
  [ $status = 1 ] && explain_exit
  exit $status
fi

# --watch: the viewer restarts on every save of the world or a change under
# its lib/. Events and the viewer's end all arrive as lines on one FIFO.
command -v inotifywait >/dev/null 2>&1 ||
  fail "--watch needs inotifywait (Debian package inotify-tools; make run installs it)"
events=$(mktemp -d "${TMPDIR:-/tmp}/run-world-XXXXXX")
mkfifo "$events/fifo"
exec 3<>"$events/fifo"
watchers=""
viewer=""
cleanup() {
  for pid in $viewer $watchers; do kill "$pid" 2>/dev/null || true; done
  for pid in $viewer $watchers; do wait "$pid" 2>/dev/null || true; done
  rm -rf -- "$events"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

inotifywait -m -q -e close_write -e moved_to --format 'file %w%f' -- "$folder" >&3 2>/dev/null &
watchers=$!
lib_note=""
if [ -d "$folder/lib" ]; then
  lib_note=" and its lib/"
  inotifywait -m -q -r -e close_write -e moved_to -e delete -e create --format 'lib %w%f' -- "$folder/lib" >&3 2>/dev/null &
  watchers="$watchers $!"
  # A lib/ file that links elsewhere (as worlds/lib/grid.lua links to the
  # default world's engine) is watched in the folder it lives in, once each.
  linked=""
  for link in "$folder"/lib/*; do
    [ -L "$link" ] || continue
    target=$(readlink -f -- "$link") || continue
    home=$(dirname -- "$target")
    case $linked in *"
$home
"*) continue ;; esac
    linked="$linked
$home
"
    inotifywait -m -q -e close_write -e moved_to --format 'lib %w%f' -- "$home" >&3 2>/dev/null &
    watchers="$watchers $!"
  done
fi

# Each start runs in a launcher of its own that stops its viewer on SIGTERM
# and reports the viewer's end, tagged with its generation: the end of a
# viewer stopped for a restart is not news.
generation=0
launch() {
  generation=$((generation + 1))
  check_world
  (
    stop=0
    child=""
    trap 'stop=1; [ -z "$child" ] || kill "$child" 2>/dev/null' TERM
    cd -- "$root"
    eval "\"\$build/tendwell\" --script \"\$world\"$viewer_options \"\$@\" &"
    child=$!
    [ "$stop" = 0 ] || kill "$child" 2>/dev/null
    code=0
    wait "$child" || code=$?
    # A SIGTERM ends the wait above before the viewer is gone: wait for it,
    # so that no window outlives the script.
    if [ "$stop" = 1 ]; then wait "$child" 2>/dev/null || true; fi
    [ "$stop" = 1 ] || echo "ended $generation $code" >&3
  ) &
  viewer=$!
}

echo "$me: watching $(shell_quote "$world")${lib_note} for changes; Ctrl-C to stop" >&2
launch "$@"
while read -r kind rest <&3; do
  case $kind in
    file)
      [ "$rest" = "$world" ] || continue
      ;;
    lib) ;;
    ended)
      gen=${rest%% *}
      code=${rest#* }
      if [ "$gen" = "$generation" ]; then
        viewer=""
        [ "$code" = 1 ] && explain_exit
        echo "$me: the viewer ended (exit code $code); it starts again at the next change of $(shell_quote "$file"), Ctrl-C to stop" >&2
      fi
      continue
      ;;
    *) continue ;;
  esac
  echo "$me: $(shell_quote "${rest#"$folder"/}") changed: restarting the viewer" >&2
  if [ -n "$viewer" ]; then
    kill "$viewer" 2>/dev/null || true
    wait "$viewer" 2>/dev/null || true
    viewer=""
  fi
  launch "$@"
done
