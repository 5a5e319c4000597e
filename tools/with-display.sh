#!/bin/sh
# Runs a command with an X display. Without DISPLAY it starts its own Xvfb
# on a free display number and stops it afterwards, whatever the outcome.
if [ -n "$DISPLAY" ]; then
  exec "$@"
fi

number=99
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do
  number=$((number + 1))
done

# -noreset: by default the server resets when its last client leaves, and a
# program connecting just then (the next test's) is refused.
Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp -noreset >/tmp/xvfb-$number.log 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null' EXIT INT TERM

export DISPLAY=":$number"
tries=0
until xdpyinfo >/dev/null 2>&1; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 $xvfb_pid 2>/dev/null; then
    echo "Xvfb did not start on :$number" >&2
    cat /tmp/xvfb-$number.log >&2
    exit 1
  fi
  sleep 0.1
done

"$@"
status=$?
exit $status
