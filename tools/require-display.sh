#!/bin/sh
# Fails in one clear line when there is no X display to open a window on.
if [ -z "$DISPLAY" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "No X display: set DISPLAY to a running X server (or run 'make test', which starts its own)." >&2
  exit 1
fi
