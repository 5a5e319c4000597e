#!/bin/sh
# Opens any world script in the viewer (tendwell --script WORLD, from the
# repository, where Data/ is), with a contract check beside it.
#
#   tools/run-world.sh [OPTIONS] [--] WORLD.lua [VIEWER ARGUMENTS...]
#   make run WORLD=worlds/maze.lua [WATCH=1]
#
#   --watch           restart the viewer whenever WORLD.lua or its lib/ folder
#                     changes (inotifywait), until Ctrl-C
#   --set NAME=VALUE, --seed N, --speed K, --dt DT, --place KIND@X,Z[@T]
#                     the viewer's world options, handed to it as they are
#                     (tendwell --help); --set and --seed reach the check too.
#                     They hold for every restart, so a scenario stays
#   --no-check        skip the contract check
#   --from DIR        a relative WORLD is looked for in DIR (default: the
#                     working folder), then in the repository; make run passes
#                     the folder it was typed in
#
# The check (tendwell-sim --check, 120 simulated seconds) starts with the
# viewer: the window waits for it up to 1 s, then opens beside it. It says
# how long it has run, prints its breach or its warnings and verdict, ends
# after CHECK_WALL_SECONDS of wall time (default 60) and is cancelled by the
# next save. When it finds a hang or a breach that would end or freeze the
# viewer, the viewer is stopped (or not opened) and the run ends with exit
# code 1 (--watch: waits for the next save). When the viewer ends with exit
# code 1 (a list or pair global it could not read, about which it says
# nothing), this names the global. BUILD names the build folder (default
# build; relative to the repository or absolute).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/lib/common.sh"
me=run-world.sh

usage() {
  sed -n '8,17p' "$0" | sed 's/^# \{0,1\}//' >&2
  echo "usage: tools/run-world.sh [--watch] [--set NAME=VALUE]... [--seed N] [--speed K] [--dt DT] [--place KIND@X,Z[@T]]... [--no-check] [--from DIR] [--] WORLD.lua [VIEWER ARGUMENTS...]" >&2
}
fail() {
  printf '%s\n' "$me: $*" >&2
  exit 2
}

watch=0
check=1
from=""
viewer_words=""  # shell-quoted world options, as given, for the viewer
check_words=""   # those the check takes too
while [ $# -gt 0 ]; do
  case $1 in
    --watch) watch=1 ;;
    --no-check) check=0 ;;
    --from)
      [ $# -ge 2 ] || fail "$1 needs a value"
      from=$2
      shift
      ;;
    --set|--seed|--speed|--dt|--place)
      # The viewer's parser takes or refuses the value, as the runner's does.
      [ $# -ge 2 ] || fail "$1 needs a value"
      word="$1 $(shell_quote "$2")"
      viewer_words="$viewer_words $word"
      case $1 in --set|--seed) check_words="$check_words $word" ;; esac
      shift
      ;;
    -h|--help) usage; exit 0 ;;
    --) shift; break ;;
    -*)
      printf '%s\n' "$me: unknown option $(shown_text "$1") (a world whose name starts with - goes after --, or as $(shown_text "./$1"))" >&2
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
check_wall=${CHECK_WALL_SECONDS:-60}
case $check_wall in
  ''|*[!0-9]*|0) fail "CHECK_WALL_SECONDS is a whole number of seconds above 0: $(shown_text "$check_wall")" ;;
esac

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
        printf '%s\n' "$me: no world script at $(shown_text "$given"): looked in $(shown_text "$from") (where the command was typed) and in $(shown_text "$root") (the repository)" >&2
      else
        printf '%s\n' "$me: no world script at $(shown_text "$given") (looked in the repository, $(shown_text "$root"))" >&2
      fi
      exit 1
    fi
    ;;
esac
if [ ! -f "$world" ]; then
  printf '%s\n' "$me: no world script at $(shown_text "$given")" >&2
  exit 1
fi
folder=$(cd -- "$(dirname -- "$world")" && pwd)
file=$(basename -- "$world")
world="$folder/$file"
# The viewer's own arguments after the world (GLUT's -geometry, ...).
for word in "$@"; do viewer_words="$viewer_words $(shell_quote "$word")"; done

build=$(tendwell_build "$root")
runner="$build/tendwell-sim"
if [ ! -x "$build/tendwell" ]; then
  echo "$me: no viewer at $build/tendwell: build it first (make build)." >&2
  exit 1
fi
"$root/tools/require-display.sh"
if [ "$check" = 1 ] && [ ! -x "$runner" ]; then
  echo "$me: no runner at $runner: the contract check is skipped (make run builds it)" >&2
  check=0
fi
if [ "$watch" = 1 ]; then
  command -v inotifywait >/dev/null 2>&1 ||
    fail "--watch needs inotifywait (Debian package inotify-tools; make run installs it)"
fi

# Every event arrives as a line on one FIFO: saves, the ends of the viewer
# and of the check (tagged with their generation: the end of one stopped for
# a restart is not news), and the ticks that time the check.
events=$(mktemp -d "${TMPDIR:-/tmp}/run-world-XXXXXX")
mkfifo "$events/fifo"
exec 3<>"$events/fifo"
watchers=""
viewer=""         # the viewer's reporter, while it runs
check_job=""      # the check's reporter, while it runs
ticker=""
viewer_waits=0    # the viewer starts when the check ends or has run 1 s
check_output=""   # the last finished check's output, for explain_exit
cleanup() {
  for pid in $viewer $check_job $ticker $watchers; do kill "$pid" 2>/dev/null || true; done
  for pid in $viewer $check_job $ticker $watchers; do wait "$pid" 2>/dev/null || true; done
  rm -rf -- "$events"
}
trap cleanup EXIT
# Ctrl-C ends everything and then this script by the same signal, so that
# make and a shell see an interrupt, not a failure.
trap 'trap - EXIT; cleanup; trap - INT; kill -INT $$' INT
trap 'exit 143' TERM HUP

now_ms() { date +%s%3N; }
seconds_since() {  # "3.2" for a start in milliseconds
  elapsed=$(( $(now_ms) - $1 ))
  echo "$((elapsed / 1000)).$((elapsed % 1000 / 100))"
}

#   start_reported TAG PROGRAM
# Runs PROGRAM (a function that execs the program) in the background under a
# reporter: SIGTERM to the reporter stops the program and waits for it,
# reporting nothing; otherwise "TAG GENERATION CODE" arrives on the FIFO
# when the program ends. $! is the reporter.
start_reported() {
  (
    stop=0
    child=""
    trap 'stop=1; [ -z "$child" ] || kill "$child" 2>/dev/null' TERM
    "$2" &
    child=$!
    [ "$stop" = 0 ] || kill "$child" 2>/dev/null
    code=0
    wait "$child" || code=$?
    # A SIGTERM ends the wait above before the program is gone: wait for it,
    # so that nothing outlives the script.
    if [ "$stop" = 1 ]; then wait "$child" 2>/dev/null || true; exit 0; fi
    echo "$1 $generation $code" >&3
  ) &
}
viewer_program() {
  cd -- "$root"
  eval "exec \"\$build/tendwell\" --script \"\$world\"$viewer_words 3>&-"
}
# timeout bounds the check's wall time even if this script is killed; it
# hands a SIGTERM on to the runner, which then says how far it got.
check_program() {
  eval "exec timeout \"\$check_wall\" \"\$runner\" --check --seconds 120 --script \"\$world\"$check_words \
    >\"\$events/check\" 2>&1 3>&-"
}
ticker_program() {
  trap 'kill "$nap" 2>/dev/null; exit 0' TERM
  while :; do
    sleep 0.5 &
    nap=$!
    wait "$nap"
    echo tick >&3
  done
}

start_viewer() {
  viewer_waits=0
  start_reported ended viewer_program
  viewer=$!
}
stop_viewer() {
  viewer_waits=0
  [ -n "$viewer" ] || return 0
  kill "$viewer" 2>/dev/null || true
  wait "$viewer" 2>/dev/null || true
  viewer=""
}
start_check() {
  check_start=$(now_ms)
  next_progress=5
  printf '%s\n' "$me: checking $(shown_text "$file") for 120 simulated seconds…" >&2
  start_reported checked check_program
  check_job=$!
  ticker_program &
  ticker=$!
}
# Stops the check, if it runs, saying why; empty for no word.
stop_check() {
  [ -n "$ticker" ] && { kill "$ticker" 2>/dev/null || true; wait "$ticker" 2>/dev/null || true; ticker=""; }
  [ -n "$check_job" ] || return 0
  kill "$check_job" 2>/dev/null || true
  wait "$check_job" 2>/dev/null || true
  check_job=""
  [ -z "$1" ] || echo "$me: check cancelled after $(seconds_since "$check_start") s: $1" >&2
}

# A start: the check, and the viewer once the check has ended or run 1 s.
generation=0
launch() {
  generation=$((generation + 1))
  if [ "$check" = 1 ]; then
    viewer_waits=1
    start_check
  else
    start_viewer
  fi
}

# A tick while the check runs: open the waiting viewer at 1 s, and say
# every 5 s that the check still runs.
on_tick() {
  [ -n "$check_job" ] || return 0
  elapsed=$(( $(now_ms) - check_start ))
  if [ "$viewer_waits" = 1 ] && [ "$elapsed" -ge 1000 ]; then
    echo "$me: opening the viewer; the check goes on beside it" >&2
    start_viewer
  fi
  if [ "$elapsed" -ge $((next_progress * 1000)) ]; then
    echo "$me: checking… $next_progress s" >&2
    next_progress=$((next_progress + 5))
  fi
}

# The viewer stopped or kept from opening: in --watch until the next save,
# else the end of the run.
world_stopped() {
  stop_viewer
  if [ "$watch" = 1 ]; then
    printf '%s\n' "$me: $1; the viewer starts again at the next change of $(shown_text "$file"), Ctrl-C to stop" >&2
  else
    echo "$me: $1" >&2
    exit 1
  fi
}

# The check's end, with its exit code.
on_checked() {
  took=$(seconds_since "$check_start")
  stop_check ""
  check_output=$(cat -- "$events/check")
  case $1 in
    0)
      # Its warnings as they are; its verdict with the time it took.
      printf '%s\n' "$check_output" | grep -v '^tendwell-sim: check passed: ' >&2 || true
      verdict=$(printf '%s\n' "$check_output" | grep -m 1 '^tendwell-sim: check passed: ' || true)
      echo "$me: check passed in $took s: ${verdict#tendwell-sim: check passed: }" >&2
      ;;
    2)
      printf '%s\n' "$check_output" >&2
      stop_viewer
      exit 2
      ;;
    124)
      printf '%s\n' "$check_output" >&2
      echo "$me: check stopped after $check_wall s of wall time (CHECK_WALL_SECONDS), before 120 simulated seconds: it found nothing up to there" >&2
      ;;
    *)
      printf '%s\n' "$check_output" >&2
      first=$(printf '%s\n' "$check_output" | head -n 1)
      case $first in
        *"ran past its budget"*)
          world_stopped "the world hangs there, and the viewer's window would freeze: it is stopped"
          return 0
          ;;
        *"not a pair table"*|*"not a list table"*|*"entries a list may have"*)
          world_stopped "the viewer would end or freeze at that breach: it is stopped"
          return 0
          ;;
      esac
      ;;
  esac
  if [ "$viewer_waits" = 1 ]; then
    echo "$me: opening the viewer" >&2
    start_viewer
  fi
}

# What exit code 1 of the viewer means, and which global it was.
explain_exit() {
  echo "$me: the viewer ended with exit code 1: a list or pair global (or a list entry up to its size) was not a table when it read it, which the viewer does not report." >&2
  found=$(printf '%s\n' "$check_output" | grep -m 1 '^tendwell-sim: check failed' || true)
  if [ -z "$found" ] && [ -x "$runner" ]; then
    # A row every frame: the runner reads every list entry only on a row's
    # frame, and the frame it names must be the one that broke.
    found=$(eval "\"\$runner\" --seconds 120 --every 1 --script \"\$world\"$check_words" 2>&1 >/dev/null 3>&- |
      grep -m 1 '^tendwell-sim:' || true)
  fi
  if [ -n "$found" ]; then
    echo "$me: the runner found it: ${found#tendwell-sim: }" >&2
  else
    echo "$me: the runner found none without placements; a placement may have caused it: $(shell_quote "$runner") --check --script $(shell_quote "$world")" >&2
  fi
}

# The viewer's end, with its exit code.
on_ended() {
  viewer=""
  [ "$1" = 1 ] && explain_exit
  # A bad option stays bad whatever the world says.
  if [ "$1" = 2 ]; then
    stop_check ""
    exit 2
  fi
  if [ "$watch" = 0 ]; then
    stop_check "the viewer ended"
    exit "$1"
  fi
  printf '%s\n' "$me: the viewer ended (exit code $1); it starts again at the next change of $(shown_text "$file"), Ctrl-C to stop" >&2
}

# --watch: a watcher of its own, started below, follows the world's file,
# its lib/ and what they link to with inotifywait, and sends one line on the
# FIFO for each change: "changed world" or "changed lib NAME". inotifywait
# ends each event with a NUL, and tr turns that into the line break and a
# line break in a path into / (which no file's name can hold): a name can
# make no line of its own, so none can pass for an event of another kind,
# nor for the world's name.
#
# What it watches: the world's folder, for the world's own file; the folder
# of the file the world links to, when it is a link, and that anew when the
# link is changed to lead elsewhere; the folder holding each link on the
# way to the world's folder, and all anew when one leads elsewhere; lib/ and everything in it; the folders
# that lib/'s links lead to (as worlds/lib/grid.lua leads to the default
# world's engine). A watched folder that is removed or moved away (git
# checkout, an editor that saves by replacing it) is watched again once it
# is back, and the viewer restarts then.

# Whether the process still runs (a child that ended stays as a zombie, which
# kill -0 takes for running, until it is waited for).
running() {
  [ -r "/proc/$1/stat" ] || return 1
  read -r proc_stat <"/proc/$1/stat" 2>/dev/null || return 1
  case ${proc_stat##*")"} in
    " Z"*|" X"*) return 1 ;;
  esac
  return 0
}
# A path as it arrives in the watcher's lines: a line break as /, which no
# file's name can hold, so that two names never arrive alike.
as_seen() {
  printf '%s' "$1" | tr '\n' /
}
watch_program() {
  set +e
  watch_pids=""
  decoder=""
  armed=0
  stop_watchers() {
    for pid in $watch_pids; do kill "$pid" 2>/dev/null; done
    for pid in $watch_pids; do wait "$pid" 2>/dev/null; done
    watch_pids=""
  }
  trap 'stop_watchers; [ -z "$decoder" ] || { kill "$decoder" 2>/dev/null; wait "$decoder" 2>/dev/null; }; exit 0' TERM
  # The watchers write to raw; the decoder turns it into lines. Both FIFOs
  # stay open here for reading and writing, so the decoder never sees an end
  # between two armings.
  mkfifo "$events/raw" "$events/lines" || { echo unwatched >&3; exit 1; }
  exec 4<>"$events/raw" 5<>"$events/lines"
  stdbuf -o0 tr '\000\n' '\n/' <&4 >&5 3>&- 4>&- 5>&- &
  decoder=$!
  folder_seen=$(as_seen "${folder%/}")
  file_seen=$(as_seen "$file")
  world_seen=$folder_seen/$file_seen

  #   watch_folder TAG FOLDER [INOTIFYWAIT OPTIONS]...
  # Watches FOLDER, also for its own removal or move, and returns once the
  # watch is set up; 1 when inotifywait ended instead (its words are in
  # $events/watching).
  watch_folder() {
    tag=$1
    dir=$2
    shift 2
    # Emptied here, before inotifywait starts: its "established" from the
    # last time must not count for this one.
    : >"$events/watching"
    inotifywait -m -e delete_self -e move_self "$@" --format "$armed $tag %e %w%f%0" --no-newline -- "$dir" \
      >&4 2>>"$events/watching" 3>&- 4>&- 5>&- &
    watcher=$!
    watch_pids="$watch_pids $watcher"
    until grep -q '^Watches established' "$events/watching"; do
      running "$watcher" || return 1
      sleep 0.05
    done
  }
  # The file the world leads to when it is a link, else empty.
  link_target() {
    if [ -L "$world" ]; then readlink -f -- "$world" || printf '%s\n' "$world"; fi
  }
  # Sets up every watch: 0 once they are set up, else 1 with none left.
  arm() {
    armed=$((armed + 1))
    target=$(link_target)
    target_seen=$(as_seen "$target")
    # With its slash: inotifywait adds none to a folder that is a link, and
    # its names would run on from the folder's.
    watch_folder world "${folder%/}/" -e close_write -e moved_to -e create || { stop_watchers; return 1; }
    # A folder on the way to the world that is a link (a "current" that is
    # re-pointed to each new version) is watched in the folder that holds
    # it: once it leads elsewhere, every watch anew.
    physical=$(cd -- "$folder" && pwd -P)
    links_seen=""
    walked=""
    walk=${folder#/}
    while [ -n "$walk" ]; do
      step=${walk%%/*}
      case $walk in */*) walk=${walk#*/} ;; *) walk="" ;; esac
      [ -n "$step" ] || continue
      walked=$walked/$step
      [ -L "$walked" ] || continue
      holder=${walked%/*}
      watch_folder link "$holder/" -e create -e moved_to -e delete -e moved_from || { stop_watchers; return 1; }
      links_seen="$links_seen
$(as_seen "$walked")"
    done
    if [ -n "$target" ] && [ -d "$(dirname -- "$target")" ]; then
      watch_folder target "$(dirname -- "$target")" -e close_write -e moved_to || { stop_watchers; return 1; }
    fi
    if [ -d "$folder/lib" ]; then
      watch_folder lib "$folder/lib" -r -e close_write -e moved_to -e delete -e create || { stop_watchers; return 1; }
      # A lib/ file that links elsewhere is watched in the folder it lives
      # in, once each.
      homes=""
      for link in "$folder"/lib/*; do
        [ -L "$link" ] || continue
        home=$(dirname -- "$(readlink -f -- "$link")") || continue
        [ -d "$home" ] || continue
        case $homes in *"
$home
"*) continue ;; esac
        homes="$homes
$home
"
        watch_folder lib "$home" -e close_write -e moved_to || { stop_watchers; return 1; }
      done
    fi
    return 0
  }
  # Arms, waiting for the world's folder while it is gone. Returns 1 when
  # the folders are there and still cannot be watched, having said why.
  arm_when_there() {
    said=0
    while :; do
      if [ ! -d "$folder" ]; then
        if [ "$said" = 0 ]; then
          printf '%s\n' "$me: $(shown_text "$folder") is gone; it is watched again once it is back, Ctrl-C to stop" >&2
          said=1
        fi
        sleep 0.2
        continue
      fi
      arm && return 0
      # Gone again while the watches were set up: wait for it once more.
      [ -d "$folder" ] || continue
      [ -z "$target" ] || [ -d "$(dirname -- "$target")" ] || continue
      printf '%s\n' "$me: cannot watch $(shown_text "$folder"): $(tr '\n' ' ' <"$events/watching")" >&2
      return 1
    done
  }
  # A change, passed on while the world's file is there: a lib/ file made
  # before the world (a checkout under way) waits for it.
  changed() {
    [ ! -f "$world" ] || echo "changed $1" >&3
  }
  # (changed world: the world's own file; changed lib NAME: NAME, a lib/
  # file or one a lib/ link leads to.)
  # After a folder went or a link changed: every watch anew, and the world
  # shown again.
  rearm() {
    stop_watchers
    arm_when_there || { echo unwatched >&3; exit 1; }
    changed world
  }

  arm_when_there || { echo unwatched >&3; exit 1; }
  echo watching >&3
  while IFS= read -r line <&5; do
    generation_seen=${line%% *}
    line=${line#* }
    tag=${line%% *}
    line=${line#* }
    what=${line%% *}
    path=${line#* }
    # Events of watches since stopped are past.
    [ "$generation_seen" = "$armed" ] || continue
    case $what in
      *_SELF*)
        rearm
        continue
        ;;
    esac
    case $tag in
      world)
        if [ "$path" = "$folder_seen/lib" ]; then
          # A lib/ that came to be is watched from now on.
          case $what in CREATE*|MOVED_TO*) [ -d "$folder/lib" ] && rearm ;; esac
          continue
        fi
        [ "$path" = "$world_seen" ] || continue
        if [ "$(link_target)" != "$target" ]; then
          # A link now leading elsewhere, or a link that became a file or
          # the other way round.
          rearm
          continue
        fi
        # A file just made is shown once it is written.
        case $what in CREATE*) continue ;; esac
        changed world
        ;;
      target)
        [ "$path" != "$target_seen" ] || changed world
        ;;
      link)
        case "$links_seen
" in *"
$path
"*)
          [ "$(cd -- "$folder" 2>/dev/null && pwd -P)" = "$physical" ] || rearm
          ;;
        esac
        ;;
      lib)
        changed "lib ${path#"$folder_seen"/}"
        ;;
    esac
  done
}

if [ "$watch" = 1 ]; then
  watch_program &
  watchers=$!
  read -r kind rest <&3
  [ "$kind" = watching ] || exit 1
  lib_note=""
  [ -d "$folder/lib" ] && lib_note=" and its lib/"
  printf '%s\n' "$me: watching $(shown_text "$world")${lib_note} for changes; Ctrl-C to stop" >&2
fi

launch
while read -r kind rest <&3; do
  case $kind in
    tick) on_tick; continue ;;
    checked|ended)
      # Only the current generation's end is news, and only while this
      # script has not stopped that program itself.
      [ "${rest%% *}" = "$generation" ] || continue
      if [ "$kind" = checked ]; then
        [ -z "$check_job" ] || on_checked "${rest#* }"
      else
        [ -z "$viewer" ] || on_ended "${rest#* }"
      fi
      continue
      ;;
    changed)
      case $rest in
        world) rest=$file ;;
        *) rest=${rest#lib } ;;
      esac
      ;;
    unwatched)
      echo "$me: the world can no longer be watched: stopping" >&2
      exit 1
      ;;
    *) continue ;;
  esac
  # Control characters of the name shown as ?, for the terminal's sake.
  printf '%s\n' "$me: $(shown_text "$(printf '%s' "$rest" | tr '\001-\037\177' '?')") changed: restarting the viewer" >&2
  stop_check "a newer save"
  stop_viewer
  launch
done
