#include "front_ends/thumbnail/thumbnail_front_end.h"

#include <algorithm>
#include <cstring>

#include "front_ends/common/area_scaler.h"
#include "front_ends/thumbnail/thumbnail_choice.h"
#include "machine/dos.h"
#include "machine/exit.h"
#include "machine/memory.h"
#include "machine/vga.h"

// What the front end reads of the FLI file for itself: the header's frame count, and each frame
// record's size, to know where the program's records begin and end. A record header is read on
// its own, 16 bytes at a record's start; the records of the first pass follow one another from
// the end of the file header.
constexpr int64_t file_header_bytes = 128;
constexpr size_t frame_count_offset = 6;
constexpr size_t record_header_bytes = 16;
// The file calls that follow a decoded frame: the next record's read, the seek back to frame 2,
// the close.
constexpr uint8_t dos_close = 0x3E, dos_read = 0x3F, dos_seek = 0x42;

struct ThumbnailPicture {
    uint8_t pixels[picture_bytes];
    uint8_t dac[dac_bytes];
};

struct ThumbnailRun {
    int wanted_frame = 0;  // 0: the rule
    int last_frame = 1;    // the last frame looked at; frame 1 is taken after it
    int64_t next_record_start = -1;  // -1 until the file header is read
    int64_t record_end = -1;         // of the record being read
    int records_begun = 0;           // frame 1's included
    bool record_read = false;        // the latest record whole, its frame not yet looked at
    int frame = 0;                   // the frame taken; 0 until then
    ThumbnailPicture first;
    ThumbnailPicture taken;
};

static ThumbnailRun run;

// (v << 2) | (v >> 4): the DAC's 6 bits as the 8 a screen shows, 63 full white.
static int widened(uint8_t value) { return value << 2 | value >> 4; }

[[noreturn]] static void take(int frame, const uint8_t* pixels, const uint8_t* dac) {
    std::memcpy(run.taken.pixels, pixels, picture_bytes);
    std::memcpy(run.taken.dac, dac, dac_bytes);
    run.frame = frame;
    exit_program(0);
}

// The frame as the program has decoded it, in the VGA's memory and DAC: the picture the next
// refresh shows.
static void look_at_frame(int frame) {
    const uint8_t* pixels = memory_at({video_segment, 0});
    const uint8_t* dac = vga_dac();
    if (frame == 1) {
        std::memcpy(run.first.pixels, pixels, picture_bytes);
        std::memcpy(run.first.dac, dac, dac_bytes);
    }
    bool wanted = run.wanted_frame ? frame == run.wanted_frame : !thumbnail_choice_nearly_one_colour(pixels, dac);
    if (wanted) take(frame, pixels, dac);
    if (frame >= run.last_frame) take(1, run.first.pixels, run.first.dac);
}

// A file whose header counts no frames shows frame 1 alone.
static void note_file_header(const uint8_t* bytes) {
    int16_t frame_count = int16_t(bytes[frame_count_offset] | bytes[frame_count_offset + 1] << 8);
    int frames = std::max<int>(frame_count, 1);
    run.last_frame = run.wanted_frame ? frames : std::min(frames, thumbnail_choice_frames_looked_at);
    run.next_record_start = file_header_bytes;
}

static void watch_read(int64_t position, const uint8_t* bytes, size_t count) {
    if (position == 0 && count >= size_t(file_header_bytes)) return note_file_header(bytes);
    if (run.next_record_start >= 0 && position == run.next_record_start && count == record_header_bytes) {
        uint32_t size = uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
        ++run.records_begun;
        run.record_end = position + int64_t(size);
        run.next_record_start = run.record_end;
    }
    if (run.record_end >= 0 && position + int64_t(count) >= run.record_end) {
        run.record_end = -1;
        run.record_read = true;
    }
}

// The program makes no file call between reading a record and decoding it: the next one finds
// the frame decoded. A record the program refuses once read (too small, without its magic) is
// never decoded: the program's next call to DOS is then its end (terminate, on its fatal path).
static bool watch_call(uint8_t function) {
    bool file_call = function == dos_read || function == dos_seek || function == dos_close;
    if (run.record_read && file_call) {
        run.record_read = false;
        look_at_frame(run.records_begun);
    }
    return false;
}

static bool thumbnail_open_window() { return true; }
static void thumbnail_close_window() {}
static void thumbnail_present(const uint8_t*, const uint8_t*, int64_t) {}
static void thumbnail_pump_events() {}

const FrontEnd thumbnail_front_end = {thumbnail_open_window, thumbnail_close_window, thumbnail_present,
                                      thumbnail_pump_events};

void thumbnail_front_end_start(int wanted_frame) {
    run = {};
    run.wanted_frame = wanted_frame;
    dos_watch_reads(watch_read);
    dos_watch_calls(watch_call);
}

bool thumbnail_front_end_taken() { return run.frame != 0; }
int thumbnail_front_end_frame() { return run.frame; }
const uint8_t* thumbnail_front_end_pixels() { return run.taken.pixels; }
const uint8_t* thumbnail_front_end_dac() { return run.taken.dac; }

std::vector<uint8_t> thumbnail_front_end_draw(int width, int height) {
    uint32_t palette[dac_entries];
    for (int entry = 0; entry < dac_entries; ++entry) {
        const uint8_t* colour = run.taken.dac + 3 * entry;
        palette[entry] = uint32_t(widened(colour[0]) << 16 | widened(colour[1]) << 8 | widened(colour[2]));
    }
    AreaScaler scaler;
    area_scaler_build(scaler, width, height);
    std::vector<uint32_t> drawn(size_t(width) * size_t(height));
    area_scaler_draw(scaler, run.taken.pixels, palette, drawn.data(), size_t(width));
    std::vector<uint8_t> rgb;
    rgb.reserve(drawn.size() * 3);
    for (uint32_t colour : drawn)
        for (int shift = 16; shift >= 0; shift -= 8) rgb.push_back(uint8_t(colour >> shift));
    return rgb;
}
