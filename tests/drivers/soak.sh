#!/bin/sh
# Runs the real viewer for a while under a stream of random placements and
# camera moves, and checks that it never stops and that its memory stays flat.
#   tests/drivers/soak.sh [seconds]    (default 600; needs a display: use with-display.sh;
#   BUILD names the build folder)
set -u
seconds=${1:-600}
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/lib/common.sh"
program="$(tendwell_build "$root")/tendwell"
cd "$root" || exit 1

"$program" >/tmp/tendwell-soak.out 2>/tmp/tendwell-soak.err &
pid=$!
trap 'kill $pid 2>/dev/null' EXIT INT TERM

if ! window=$("$root/tools/find-window.sh" "$pid" 'Marrowby - Tendwell'); then
  echo "soak: the viewer did not open its window" >&2
  exit 1
fi
xdotool windowfocus --sync "$window" 2>/dev/null

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }

# Deterministic pseudo-random stream, so a failing soak can be repeated.
seed=12345
next() { seed=$(( (seed * 1103515245 + 12345) % 2147483648 )); echo $(( seed / 65536 % $1 )); }

start=$(date +%s)
warm=""
peak=0
samples=0
next_sample=0
while [ $(( $(date +%s) - start )) -lt "$seconds" ]; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "soak: the viewer stopped after $(( $(date +%s) - start )) s" >&2
    cat /tmp/tendwell-soak.err >&2
    exit 1
  fi
  x=$(( 60 + $(next 380) ))
  y=$(( 120 + $(next 360) ))
  xdotool mousemove --window "$window" "$x" "$y" 2>/dev/null
  case $(next 10) in
    0|1|2|3|4) xdotool key "$(( 1 + $(next 4) ))" 2>/dev/null ;;
    5) xdotool key w 2>/dev/null ;;
    6) xdotool key s 2>/dev/null ;;
    7) xdotool key a d 2>/dev/null ;;
    8) xdotool mousedown 1 mousemove_relative -- "$(( $(next 21) - 10 ))" "$(( $(next 21) - 10 ))" mouseup 1 2>/dev/null ;;
    9) xdotool mousedown 2 sleep 0.1 mouseup 2 key s s 2>/dev/null ;;
  esac
  sleep 0.05
  samples=$((samples + 1))
  elapsed=$(( $(date +%s) - start ))
  if [ "$elapsed" -ge "$next_sample" ]; then
    next_sample=$((elapsed + 10))
    now=$(rss)
    [ -z "$warm" ] && [ "$elapsed" -ge 30 ] && warm=$now
    [ "$now" -gt "$peak" ] && peak=$now
    echo "soak: ${elapsed} s, resident ${now} kB"
  fi
done

final=$(rss)
echo "soak: ran ${seconds} s, ${samples} input events; resident after warm-up ${warm:-$final} kB, at the end ${final} kB, peak ${peak} kB"
if [ -n "$warm" ] && [ $(( final - warm )) -gt 8192 ]; then
  echo "soak: resident memory grew by $(( final - warm )) kB" >&2
  exit 1
fi
