#!/usr/bin/env bash
# Tavrin beside its peers from Debian (ffmpeg 5.1), in one run on this machine, on the demo and
# on the animations in FOLDER (by default the realistic ones make_content writes, and the two
# kinds only write_bench_corpus makes: an error-diffused photograph and COPY/BRUN/BLACK frames):
#   decoding a frame   Tavrin's decoders and libavcodec's flic decoder on the same records, each
#                      timed warm, and a file's FLI_COPY frames beside memcpy of 64,000 bytes
#                      (peer_decode_bench)
#   converting         to .mkv and .gif: tavrin-export; ffmpeg as a user types it; and ffmpeg
#                      with its settings closest to tavrin-export's own writers, which no ffmpeg
#                      options reproduce: for .mkv, FFV1 version 3 with Golomb-Rice codes, nine
#                      slices (ours: eight, which libavcodec refuses), every frame a key frame,
#                      slice CRCs, on every core (our coder's contexts and its reuse of unchanged
#                      slices are its own); for .gif, libavcodec's GIF encoder on 8-bit palettes,
#                      looped. Beside each: its frames, its bytes and whether its pictures are the
#                      animation's (reference_pictures), in order
#   first picture      from exec, by one probe for all (first_picture_probe), under Xvfb without
#                      and with a window manager (openbox): Tavrin, ffplay and xlogo, the bare
#                      Xlib floor
#   playing            the demo at 1280 x 960 under Xvfb: processor time and peak memory, Tavrin
#                      and ffplay
# Each pair is measured interleaved, run after run, and printed with its spread (best, median,
# worst) and its ratio (the peer's figure over Tavrin's: above 1 is Tavrin ahead). It prints; it
# never fails a build and is not part of the tests.
# Run from the build folder: bench/peers.sh [FOLDER]
# Environment: PEERS_RUNS (conversion runs, default 5), PEERS_PICTURE_RUNS (default 7),
# PEERS_PLAY_RUNS (default 3), PEERS_PLAY_SECONDS (default 10).
set -uo pipefail
build=$(cd "$(dirname "$0")/.." && pwd)
runs=${PEERS_RUNS:-5}
picture_runs=${PEERS_PICTURE_RUNS:-7}
play_runs=${PEERS_PLAY_RUNS:-3}
play_seconds=${PEERS_PLAY_SECONDS:-10}
work=$(mktemp -d)
x_pids=()
stop_x() {
    for pid in "${x_pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${x_pids[@]}"; do wait "$pid" 2>/dev/null; done
    x_pids=()
}
trap 'stop_x; rm -rf "$work"' EXIT

# ffmpeg's settings closest to the files tavrin-export writes itself (front_ends/export/).
mkv_options=(-c:v ffv1 -level 3 -coder rice -slices 9 -g 1 -slicecrc 1 -threads auto -pix_fmt bgr0)
mkv_options_name="ffmpeg, closest to our own FFV1 coder"
gif_options=(-c:v gif -pix_fmt pal8 -loop 0)
gif_options_name="ffmpeg, closest to our own GIF writer"

mkdir -p "$work/corpus" "$work/bench_corpus"
"$build/make_demo" "$work/corpus/demo.fli" || exit 1
if (($#)); then
    files=("$work/corpus/demo.fli" "$1"/*.fli)
else
    "$build/make_content" "$work/corpus" || exit 1
    "$build/bench/write_bench_corpus" "$work/bench_corpus" || exit 1
    files=("$work/corpus"/*.fli "$work/bench_corpus/diffused_pan.fli" "$work/bench_corpus/copy_brun_black.fli")
fi

# best median worst of the numbers on standard input
spread() { sort -g | awk '{v[NR] = $1} END {printf "%s %s %s\n", v[1], v[int((NR + 1) / 2)], v[NR]}'; }

# Milliseconds the command took, from just before its start to its end.
elapsed_ms() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.1f\n", (b - a) * 1000}'
}

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores;" \
     "load at start:$(uptime | sed 's/.*load average://')"
echo "peers: $(ffmpeg -version | head -n 1 | cut -d' ' -f1-3); xlogo from x11-apps"

echo
echo "== decoding a frame (ns a frame; speed-up: libavcodec's time over Tavrin's; FLI_COPY frames over memcpy)"
"$build/bench/peer_decode_bench" "${files[@]}"

# Frames, bytes and whether the pictures are the animation's frames 1 to N in order (a picture
# held is one picture; a loop-back frame shown as a frame of its own is said).
describe_output() {
    local reference=$1 output=$2
    [ -s "$output" ] || { echo "frames=0 bytes=0 pictures=none"; return; }
    local frames bytes pictures
    frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$output")
    bytes=$(stat -c %s "$output")
    pictures=$(python3 - "$reference" "$output" <<'EOF'
import subprocess, sys
size = 320 * 200 * 3
def distinct(data):
    pictures = []
    for i in range(0, len(data) - size + 1, size):
        if not pictures or pictures[-1] != data[i:i + size]:
            pictures.append(data[i:i + size])
    return pictures
want = distinct(open(sys.argv[1], 'rb').read())
raw = subprocess.run(['ffmpeg', '-v', 'error', '-i', sys.argv[2], '-f', 'rawvideo', '-pix_fmt', 'rgb24',
                      '-fps_mode', 'passthrough', '-'], capture_output=True).stdout
got = distinct(raw)
if got == want:
    print('right')
elif got[:-1] == want and got[-1] == want[0]:
    print('right(+loop-back frame)')
else:
    same = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    print(f'WRONG({len(got)}/{len(want)} pictures, first wrong: {same + 1})')
EOF
)
    echo "frames=$frames bytes=$bytes pictures=$pictures"
}

print_job() {  # name times-file output reference [tavrin-times-file]
    local name=$1 times=$2 output=$3 reference=$4 versus=${5:-}
    read -r best median worst < <(spread <"$times")
    local ratio=""
    if [ -n "$versus" ]; then
        read -r tbest tmedian _ < <(spread <"$versus")
        ratio=$(awk -v b="$best" -v m="$median" -v tb="$tbest" -v tm="$tmedian" \
                'BEGIN {printf " ratio best=%.2fx median=%.2fx", b / tb, m / tm}')
    fi
    printf "    %-44s ms best=%-7s median=%-7s worst=%-7s%s  %s\n" "$name" "$best" "$median" "$worst" "$ratio" \
           "$(describe_output "$reference" "$output")"
}

echo
echo "== converting (ms, best of $runs; ratio: the peer's time over Tavrin's)"
for file in "${files[@]}"; do
    name=$(basename "$file")
    "$build/bench/reference_pictures" "$file" >"$work/reference.rgb"
    for format in mkv gif; do
        options="${format}_options[@]"
        options_name="${format}_options_name"
        : >"$work/t" ; : >"$work/u"; : >"$work/s"
        for _ in $(seq "$runs"); do
            elapsed_ms "$build/tavrin-export" "$file" "$work/tavrin.$format" >>"$work/t"
            if [ "$format" = mkv ]; then
                elapsed_ms ffmpeg -y -i "$file" -c:v ffv1 "$work/user.$format" >>"$work/u"
            else
                elapsed_ms ffmpeg -y -i "$file" "$work/user.$format" >>"$work/u"
            fi
            elapsed_ms ffmpeg -y -i "$file" "${!options}" "$work/same.$format" >>"$work/s"
        done
        echo "  $name to .$format"
        print_job "tavrin-export IN OUT.$format" "$work/t" "$work/tavrin.$format" "$work/reference.rgb"
        if [ "$format" = mkv ]; then
            print_job "ffmpeg -i IN -c:v ffv1 OUT.mkv" "$work/u" "$work/user.$format" "$work/reference.rgb" "$work/t"
        else
            print_job "ffmpeg -i IN OUT.gif" "$work/u" "$work/user.$format" "$work/reference.rgb" "$work/t"
        fi
        print_job "${!options_name}" "$work/s" "$work/same.$format" "$work/reference.rgb" "$work/t"
    done
done

# Starts Xvfb (and a window manager if asked) and sets DISPLAY.
start_x() {  # screen [window-manager]
    local display_file="$work/display"
    : >"$display_file"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    x_pids+=($!)
    for _ in $(seq 100); do
        [ -s "$display_file" ] && break
        sleep 0.05
    done
    export DISPLAY=":$(head -n 1 "$display_file")"
    if [ -n "${2:-}" ]; then
        "$2" >/dev/null 2>&1 &
        x_pids+=($!)
        for _ in $(seq 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
            sleep 0.05
        done
    fi
    sleep 0.5
}

demo="$work/corpus/demo.fli"
echo
echo "== first picture after exec (ms, $picture_runs runs each, interleaved; ratio: Tavrin's median over the other's)"
for manager in "" openbox; do
    start_x 1280x1024x24 $manager
    : >"$work/t"; : >"$work/f"; : >"$work/x"
    for _ in $(seq "$picture_runs"); do
        "$build/bench/first_picture_probe" "$build/tavrin" "$demo" >>"$work/t"
        "$build/bench/first_picture_probe" ffplay "$demo" >>"$work/f"
        "$build/bench/first_picture_probe" xlogo >>"$work/x"
    done
    stop_x
    read -r tb tm tw < <(spread <"$work/t")
    read -r fb fm fw < <(spread <"$work/f")
    read -r xb xm xw < <(spread <"$work/x")
    echo "  ${manager:-no window manager}:"
    printf "    %-8s median=%-7s best=%-7s worst=%-7s\n" tavrin "$tm" "$tb" "$tw" ffplay "$fm" "$fb" "$fw" xlogo "$xm" "$xb" "$xw"
    awk -v t="$tm" -v f="$fm" -v x="$xm" \
        'BEGIN {printf "    tavrin/ffplay=%.2f (goal at most 0.5)  tavrin/xlogo=%.2f (goal at most 2)\n", t / f, t / x}'
done

# Processor time as a share of one core over play_seconds after the first second, and peak
# resident memory, of one program playing the demo.
play_once() {
    "$@" >/dev/null 2>&1 &
    local pid=$!
    sleep 1
    local before after
    before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sleep "$play_seconds"
    after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    local peak_kib
    peak_kib=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null
    awk -v a="$before" -v b="$after" -v t="$(getconf CLK_TCK)" -v s="$play_seconds" -v k="$peak_kib" \
        'BEGIN {printf "%.2f %.1f\n", 100 * (b - a) / t / s, k / 1024}'
}

echo
echo "== playing the demo at 1280 x 960 ($play_runs runs of ${play_seconds} s each, interleaved; ratio: Tavrin's over ffplay's)"
start_x 1280x1024x24
: >"$work/t"; : >"$work/f"
for _ in $(seq "$play_runs"); do
    play_once "$build/tavrin" "$demo" >>"$work/t"
    play_once ffplay -loop 0 -x 1280 -y 960 "$demo" >>"$work/f"
done
stop_x
for column in 1 2; do
    read -r tb tm tw < <(cut -d' ' -f$column "$work/t" | spread)
    read -r fb fm fw < <(cut -d' ' -f$column "$work/f" | spread)
    label=$([ $column = 1 ] && echo "processor % of one core" || echo "peak memory MiB")
    echo "  $label:"
    printf "    %-8s median=%-7s best=%-7s worst=%-7s\n" tavrin "$tm" "$tb" "$tw" ffplay "$fm" "$fb" "$fw"
    awk -v t="$tm" -v f="$fm" 'BEGIN {printf "    tavrin/ffplay=%.2f\n", t / f}'
done

echo
echo "load at end:$(uptime | sed 's/.*load average://')"
