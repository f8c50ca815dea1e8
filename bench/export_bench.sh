#!/usr/bin/env bash
# Exports the demo (192 frames at speed 4) to each format and prints the time the export took
# against the animation's playing time (the written file's last frame's end, read by ffprobe):
# the whole command, and the command less the start-up of a run that only prints its usage line
# (loading the shared libraries, the same for any animation). Wall-clock time, and processor
# time (user and system, all threads), each the best of RUNS.
# Target: at least 100 x faster than real time for .mkv and .gif.
# Run from the build folder: bench/export_bench.sh [RUNS]
set -euo pipefail
build=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/make_demo" "$work/demo.fli"

# Seconds of wall-clock and processor time of the fastest of $runs runs of the command.
best_of_runs() {
    local best_wall=999 best_cpu=999 wall cpu
    for _ in $(seq "$runs"); do
        read -r wall cpu < <( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1 || true; } 2>&1 |
                               awk '{print $1, $2 + $3}')
        best_wall=$(awk -v a="$wall" -v b="$best_wall" 'BEGIN {print (a < b) ? a : b}')
        best_cpu=$(awk -v a="$cpu" -v b="$best_cpu" 'BEGIN {print (a < b) ? a : b}')
    done
    echo "$best_wall $best_cpu"
}

read -r start_wall start_cpu < <(best_of_runs "$build/tavrin-export")
echo "start_up wall_s=$start_wall cpu_s=$start_cpu"
for format in mkv gif mp4 apng; do
    out="$work/demo.$format"
    read -r wall cpu < <(best_of_runs "$build/tavrin-export" "$work/demo.fli" "$out")
    playing=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,duration_time -of csv=p=0 "$out" |
              awk -F, 'END {print $1 + $2}')
    awk -v f="$format" -v p="$playing" -v w="$wall" -v c="$cpu" -v sw="$start_wall" -v sc="$start_cpu" 'BEGIN {
        ew = w - sw; if (ew < 0.001) ew = 0.001
        ec = c - sc; if (ec < 0.001) ec = 0.001
        printf "format=%s playing_s=%.3f wall_s=%.3f x_real_time=%.1f cpu_s=%.3f", f, p, w, p / w, c
        printf " less_start_up: wall_s=%.3f x_real_time=%.1f cpu_s=%.3f x_real_time_by_cpu=%.1f\n", ew, p / ew, ec, p / ec }'
done
