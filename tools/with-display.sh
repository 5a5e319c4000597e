#!/bin/sh
# Runs a command with an X display: the one DISPLAY names if it answers,
# otherwise an Xvfb of its own, stopped afterwards whatever the outcome.
#   tools/with-display.sh [--private] COMMAND [ARGUMENT]...
# --private always starts its own Xvfb. The tests run that way: their windows
# stay off the desktop, and their pictures come from the same software
# renderer on every machine.
private=false
if [ "${1:-}" = "--private" ]; then
  private=true
  shift
fi

if ! $private && [ -n "${DISPLAY:-}" ]; then
  if xdpyinfo >/dev/null 2>&1; then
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
trap 'exit 1' INT TERM

until [ -s "$work/number" ]; do
  if ! kill -0 $xvfb_pid 2>/dev/null; then
    echo "with-display: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
DISPLAY=":$(cat "$work/number")"
export DISPLAY

"$@"
status=$?
exit $status
