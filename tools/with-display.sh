#!/bin/sh
# Runs a command with an X display: the one DISPLAY names if it answers,
# otherwise an Xvfb of its own, stopped afterwards whatever the outcome.
#   tools/with-display.sh [--private] COMMAND [ARGUMENT]...
# --private always starts its own Xvfb. The tests run that way: their windows
# stay off the desktop, and their pictures come from the same software
# renderer on every machine.
# SIGINT, SIGTERM or SIGHUP sent to this script reaches the command too; the
# script then ends with 128 + the signal's number and a line saying so.
private=false
if [ "${1:-}" = "--private" ]; then
  private=true
  shift
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [--private] COMMAND [ARGUMENT]..." >&2
  exit 2
fi

# A server that accepts connections but never replies (a stopped one, say)
# keeps xdpyinfo waiting for ever: one silent for 5 seconds counts as absent.
if ! $private && [ -n "${DISPLAY:-}" ]; then
  if timeout -k 2 5 xdpyinfo >/dev/null 2>&1; then
    exec "$@"
  fi
  echo "with-display: DISPLAY=$DISPLAY does not answer; starting an Xvfb instead" >&2
fi

work=$(mktemp -d /tmp/with-display-XXXXXX) || exit 1
# -displayfd: the server takes a free display number itself and writes it
# there once it accepts connections, so two runs at once never share one.
# -noreset: by default the server resets when its last client leaves, and a
# program connecting just then (the next test's) is refused.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3>"$work/number" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT

# A signal is passed on to the command, and the script ends once the command
# has: the shell runs a trap only between commands, so the command runs in
# the background while the script waits for it.
child=""
signal=""
number=0
signals=0
forward() {
  signal=$1
  number=$2
  signals=$((signals + 1))
  if [ -n "$child" ]; then kill -s "$1" "$child" 2>/dev/null; fi
}
trap 'forward HUP 1' HUP
trap 'forward INT 2' INT
trap 'forward TERM 15' TERM
cut_short() {
  echo "with-display: stopped by SIG$signal" >&2
  exit $((128 + number))
}

until [ -s "$work/number" ]; do
  if [ -n "$signal" ]; then cut_short; fi
  if ! kill -0 $xvfb_pid 2>/dev/null; then
    echo "with-display: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
DISPLAY=":$(cat "$work/number")"
export DISPLAY

# A command run in the background reads /dev/null and ignores SIGINT and
# SIGQUIT unless told otherwise: it gets this script's input, and the signals
# as they were (a Ctrl+C in the terminal reaches it as before).
{ env --default-signal=INT,QUIT sh -c 'exec "$@"' with-display "$@" <&4 4<&- & } 4<&0
child=$!
if [ -n "$signal" ]; then kill -s "$signal" "$child" 2>/dev/null; fi
while :; do
  seen=$signals
  wait "$child" 2>/dev/null  # the shell would name the signal that ended it
  status=$?
  # wait also returns when a trap has run; the command is still there then.
  [ "$signals" = "$seen" ] && break
done
if [ -n "$signal" ]; then cut_short; fi
exit $status
