#!/bin/sh
# Prints the id of the visible window titled exactly TITLE that process PID,
# or a child of it, shows (the viewer's error box is a program it runs),
# waiting for it up to SECONDS (default 20; 0 waits as long as the process
# runs). Exits with 1, printing nothing, if the process ends first or no such
# window comes up in time.
#   tools/find-window.sh PID TITLE [SECONDS]
set -u
pid=$1
title=$2
tries=$(( ${3:-20} * 10 ))
[ "$tries" -eq 0 ] && tries=-1
while [ "$tries" -ne 0 ]; do
  # Ended, or ended and not yet reaped by its parent.
  case $(ps -o stat= -p "$pid" 2>/dev/null) in '' | Z*) exit 1 ;; esac
  window=""
  for shower in "$pid" $(ps -o pid= --ppid "$pid" 2>/dev/null); do
    window=$(xdotool search --onlyvisible --pid "$shower" --name "^$title\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
  done
  if [ -n "$window" ]; then
    echo "$window"
    exit 0
  fi
  tries=$((tries - 1))
  sleep 0.1
done
exit 1
