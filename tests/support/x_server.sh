#!/usr/bin/env bash
# Runs a command on an X server of its own: Xvfb on a free display, optionally with a window
# manager, stopped again when the command ends. The command's status is this script's.
#   x_server.sh [--screen WIDTHxHEIGHTxDEPTH] [--window-manager] -- COMMAND [ARGUMENT...]
set -euo pipefail
screen=1280x1024x24
window_manager=""
while (($#)); do
    case "$1" in
        --screen) screen="$2"; shift 2 ;;
        --window-manager) window_manager=openbox; shift ;;
        --) shift; break ;;
        *) echo "x_server.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
(($#)) || { echo "x_server.sh: no command" >&2; exit 2; }

display_file=$(mktemp)
pids=()
stop() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -f "$display_file"
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Xvfb picks a display nobody uses and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.05
done
[ -s "$display_file" ] || { echo "x_server.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$display_file")"

if [ -n "$window_manager" ]; then
    "$window_manager" >/dev/null 2>&1 &
    pids+=($!)
    # The manager is ready once it has claimed the screen's window manager selection.
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.05
    done
fi

status=0
"$@" || status=$?
exit $status
