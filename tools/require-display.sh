#!/bin/sh
# Stops, saying why and what to do, when there is no X display to open the
# viewer's window on. Before the packages are installed xdpyinfo may be
# missing: then only an unset DISPLAY is caught here, and make run asks again
# before it starts the viewer.
# A server that accepts connections but never replies (a stopped one, say)
# keeps xdpyinfo waiting for ever: one silent for 5 seconds counts as absent.
if [ -n "${DISPLAY:-}" ]; then
  command -v xdpyinfo >/dev/null 2>&1 || exit 0
  timeout -k 2 5 xdpyinfo >/dev/null 2>&1 && exit 0
  problem="DISPLAY=$DISPLAY does not answer"
else
  problem="DISPLAY is not set"
fi
cat >&2 <<EOF
No X display to open the viewer's window on: $problem.
  On a desktop, run make in a terminal of that desktop; over ssh, connect with ssh -X.
  Without a screen, start a virtual one and use it:
    apt-get install -y xvfb && (Xvfb :1 -screen 0 1280x1024x24 &) && sleep 1
    DISPLAY=:1 make run
  or let tools/with-display.sh start one for this run only (make screenshot shows it):
    tools/with-display.sh make run
EOF
exit 1
