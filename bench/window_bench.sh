#!/usr/bin/env bash
# Plays the demo (speed 4) in a 1280 x 960 window under Xvfb and prints the player's processor
# time as a share of one core, over 10 seconds of play after its first second (start-up, SDL and
# the X connection, apart) and over its whole run, and its peak resident memory.
# Run from the build folder: bench/window_bench.sh [SECONDS]
set -euo pipefail
build=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
display=":$((500 + RANDOM % 300))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
"$build/make_demo" "$build/window_bench.fli"
DISPLAY="$display" "$build/tavrin" "$build/window_bench.fli" >/dev/null &
player=$!
cpu_ticks() { awk '{print $14 + $15}' "/proc/$player/stat"; }
sleep 1
after_start=$(cpu_ticks)
sleep "$seconds"
at_end=$(cpu_ticks)
peak_kib=$(awk '/VmHWM/ {print $2}' "/proc/$player/status")
geometry=$(DISPLAY="$display" xdotool search --name '^Tavrin$' getwindowgeometry 2>/dev/null | awk '/Geometry/ {print $2}')
kill "$player"
wait "$player" 2>/dev/null || true
awk -v a="$after_start" -v e="$at_end" -v t="$(getconf CLK_TCK)" -v secs="$seconds" -v kib="$peak_kib" -v g="$geometry" \
    'BEGIN { printf "window=%s playing_seconds=%d cpu_percent_of_one_core=%.2f with_start_up=%.2f peak_rss_mib=%.1f\n",
             g, secs, 100 * (e - a) / t / secs, 100 * e / t / (secs + 1), kib / 1024 }'
