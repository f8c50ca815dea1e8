#include "front_ends/common/loop_recorder.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>

#include "machine/clock.h"
#include "machine/dos.h"
#include "machine/keyboard.h"
#include "machine/vga.h"

// What the recorder reads of the FLI file for itself: the header's frame count, and each frame
// record's size, to know the records the program reads.
constexpr int64_t file_header_bytes = 128;
constexpr size_t frame_count_offset = 6;
constexpr size_t record_header_bytes = 16;
// Esc pressed and let go, as the keyboard sends it.
constexpr uint8_t escape_codes[] = {0x01, 0x01 | keyboard_break_bit};

// A frame record read whole, and the refresh that first shows its frame.
struct RecordShown {
    int64_t record;  // from 0, frame 1's first
    int64_t refresh;
};

struct LoopRun {
    LoopRecording recording;
    int16_t frame_count = 0;
    std::set<int64_t> record_starts;  // file positions where the frame records seen so far begin
    int64_t record_end = -1;          // of the record being read; -1 between records
    int64_t records_read = 0;         // whole, frame 1's included
    int64_t frames_to_do = 1;
    int64_t first_refresh = -1;  // the refresh that shows frame 1 at the recording's start
    int64_t end_refresh = -1;    // the first refresh past the recording
    std::deque<RecordShown> not_yet_shown;  // records whose first refresh has not been handed over
    bool stopped = false;                   // by the frame sink
    bool escape_pressed = false;
    // The latest picture handed over: on screen, and waiting for the next one, which ends its hold.
    bool have_picture = false;
    int64_t picture_refresh = 0;
    uint8_t pixels[picture_bytes];
    uint8_t dac[dac_bytes];
};

static LoopRun run;

// From the loop-back: frame 1 shows first only until frame 2 is read, and the first record read
// after it (frame 2, or the loop-back of a one-frame file) is held for the rest of the timer
// period under way when the player sped the timer up as well: that is the program starting, not
// the animation. The recording starts where a loop-back record shows frame 1 again after that, so
// every frame has its own hold and a file that loops for ever loops as the player does.
static int64_t first_recorded_record() {
    if (run.recording.start == LoopStart::first_pass || run.frame_count < 1) return 0;
    return run.frame_count == 1 ? 2 : run.frame_count;
}

// Frames done of frames to do, counted in records read: the lead-in before the recording too.
static void report_progress(int64_t done) {
    if (run.recording.progress) run.recording.progress(done, first_recorded_record() + run.frames_to_do);
}

// The refresh that shows a record read whole now: the program decodes it at once, after waiting
// for a retrace to begin (none when one has), so the first retrace that ends after this moment
// shows it.
static int64_t refresh_showing_now() { return vga_retrace_index_at(clock_now() - retrace_pulse_ns) + 1; }

static int64_t last_refresh_ended() { return vga_retrace_index_at(clock_now() - retrace_pulse_ns); }

static bool past_the_end(int64_t refresh) { return run.end_refresh >= 0 && refresh >= run.end_refresh; }

// The picture waiting is handed over with its hold up to `until`; the part of it before frame 1
// (the blank screen of the mode switch) is not.
static void hand_picture_until(int64_t until) {
    if (!run.recording.picture || !run.have_picture || run.first_refresh < 0) return;
    int64_t first = std::max(run.picture_refresh, run.first_refresh);
    if (until <= first) return;
    run.recording.picture(run.pixels, run.dac, first - run.first_refresh, until - run.first_refresh);
}

static void frame_record_read() {
    int64_t record = run.records_read++;
    int64_t shown_at = refresh_showing_now();
    int64_t first_record = first_recorded_record();
    if (record == first_record) {
        run.first_refresh = shown_at;
        // A file whose header counts no frames shows frame 1 for good: one refresh of it.
        if (run.frame_count < 1) run.end_refresh = shown_at + 1;
    }
    if (record == first_record + run.frames_to_do) run.end_refresh = shown_at;
    run.not_yet_shown.push_back({record, shown_at});
    report_progress(std::min(record, first_record + run.frames_to_do));
}

static uint32_t little_endian(const uint8_t* bytes, size_t count) {
    uint32_t value = 0;
    for (size_t i = count; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

// Frame 1's record follows the header; each record's size says where the next begins. A record
// header is read on its own, 16 bytes at a record's start; a record smaller than that the program
// refuses. A record counts once read whole: one the program refuses after its header, or cut
// short, is never decoded.
static void watch_read(int64_t position, const uint8_t* bytes, size_t count) {
    if (position == 0 && count >= size_t(file_header_bytes)) {
        run.frame_count = int16_t(little_endian(bytes + frame_count_offset, 2));
        run.frames_to_do = run.frame_count < 1 ? 1 : int64_t(run.recording.loops) * run.frame_count;
        run.record_starts = {file_header_bytes};
        return;
    }
    if (count == record_header_bytes && run.record_starts.count(position)) {
        uint32_t size = little_endian(bytes, 4);
        run.record_end = size >= record_header_bytes ? position + int64_t(size) : -1;
        if (run.record_end >= 0) run.record_starts.insert(run.record_end);
    }
    if (run.record_end < 0 || position + int64_t(count) < run.record_end) return;
    run.record_end = -1;
    if (run.end_refresh < 0) frame_record_read();
}

void loop_recorder_present(const uint8_t* pixels, const uint8_t* dac, int64_t time_ns) {
    int64_t refresh = vga_retrace_index_at(time_ns);
    if (past_the_end(refresh)) return;
    hand_picture_until(refresh);
    std::memcpy(run.pixels, pixels, picture_bytes);
    std::memcpy(run.dac, dac, dac_bytes);
    run.picture_refresh = refresh;
    run.have_picture = true;
}

// The newest frame whose first refresh this one is, with the picture on screen. A record the
// program refuses once read ends it before any refresh, so it is never taken for a frame shown.
static void hand_frame_shown(int64_t refresh) {
    int64_t record = -1;
    while (!run.not_yet_shown.empty() && run.not_yet_shown.front().refresh <= refresh) {
        record = run.not_yet_shown.front().record;
        run.not_yet_shown.pop_front();
    }
    int64_t number = record - first_recorded_record() + 1;
    if (!run.recording.frame || record < 0 || number < 1 || past_the_end(refresh) || !run.have_picture) return;
    if (!run.recording.frame({run.pixels, run.dac, number, number >= run.frames_to_do})) return;
    run.stopped = true;
    run.end_refresh = refresh + 1;
}

// Once the recording's last refresh has been handed over, Esc: the program sees it before it
// reads another record and ends as it would for a person.
void loop_recorder_pump_events() {
    int64_t refresh = last_refresh_ended();
    if (!run.stopped) hand_frame_shown(refresh);
    if (run.escape_pressed || !(run.stopped || past_the_end(refresh))) return;
    run.escape_pressed = keyboard_send(escape_codes);
}

void loop_recorder_start(const LoopRecording& recording) {
    run = {};
    run.recording = recording;
    dos_watch_reads(watch_read);
}

bool loop_recorder_reached_end() { return run.escape_pressed; }

void loop_recorder_finish() {
    hand_picture_until(run.end_refresh);
    report_progress(first_recorded_record() + run.frames_to_do);
}
