#include "front_ends/thumbnail/thumbnail_front_end.h"

#include <cstring>

#include "front_ends/common/area_scaler.h"
#include "front_ends/common/loop_recorder.h"
#include "front_ends/thumbnail/thumbnail_choice.h"
#include "machine/vga.h"

struct ThumbnailPicture {
    int frame = 0;  // from 1; 0 while there is none
    uint8_t pixels[picture_bytes];
    uint8_t dac[dac_bytes];
};

struct ThumbnailRun {
    int wanted_frame = 0;  // 0: the rule
    // The first frame shown: frame 1, unless the program replaced it before a refresh showed it.
    ThumbnailPicture first;
    ThumbnailPicture taken;
};

static ThumbnailRun run;

// (v << 2) | (v >> 4): the DAC's 6 bits as the 8 a screen shows, 63 full white.
static int widened(uint8_t value) { return value << 2 | value >> 4; }

static void keep(ThumbnailPicture& picture, const LoopFrame& frame) {
    picture.frame = int(frame.number);
    std::memcpy(picture.pixels, frame.pixels, picture_bytes);
    std::memcpy(picture.dac, frame.dac, dac_bytes);
}

static bool wanted(const LoopFrame& frame) {
    if (run.wanted_frame) return frame.number == run.wanted_frame;
    return !thumbnail_choice_nearly_one_colour(frame.pixels, frame.dac);
}

// The rule looks at frames 1 to 64, a frame asked for at the frames up to it; past them, or at
// the file's last frame, the first frame is taken. True once a frame is taken: that ends the
// recording.
static bool look_at_frame(const LoopFrame& frame) {
    int last_looked_at = run.wanted_frame ? run.wanted_frame : thumbnail_choice_frames_looked_at;
    bool looked_at = frame.number <= last_looked_at;
    if (run.first.frame == 0) keep(run.first, frame);
    if (looked_at && wanted(frame)) {
        keep(run.taken, frame);
        return true;
    }
    if (looked_at && frame.number < last_looked_at && !frame.last) return false;
    run.taken = run.first;
    return true;
}

static bool thumbnail_open_window() { return true; }
static void thumbnail_close_window() {}

const FrontEnd thumbnail_front_end = {thumbnail_open_window, thumbnail_close_window, loop_recorder_present,
                                      loop_recorder_pump_events};

void thumbnail_front_end_start(int wanted_frame) {
    run = {};
    run.wanted_frame = wanted_frame;
    loop_recorder_start({LoopStart::first_pass, 1, nullptr, look_at_frame, nullptr});
}

// A recording that ended with no frame taken went on to the loop-back: the program replaced the
// file's last frame (or the frame asked for) before any refresh showed it. Every frame shown was
// looked at; the first is taken.
static const ThumbnailPicture& picture_taken() {
    return run.taken.frame == 0 && loop_recorder_reached_end() ? run.first : run.taken;
}

bool thumbnail_front_end_taken() { return picture_taken().frame != 0; }
int thumbnail_front_end_frame() { return picture_taken().frame; }
const uint8_t* thumbnail_front_end_pixels() { return picture_taken().pixels; }
const uint8_t* thumbnail_front_end_dac() { return picture_taken().dac; }

std::vector<uint8_t> thumbnail_front_end_draw(int width, int height) {
    uint32_t palette[dac_entries];
    for (int entry = 0; entry < dac_entries; ++entry) {
        const uint8_t* colour = thumbnail_front_end_dac() + 3 * entry;
        palette[entry] = uint32_t(widened(colour[0]) << 16 | widened(colour[1]) << 8 | widened(colour[2]));
    }
    AreaScaler scaler;
    area_scaler_build(scaler, width, height);
    std::vector<uint32_t> drawn(size_t(width) * size_t(height));
    area_scaler_draw(scaler, thumbnail_front_end_pixels(), palette, drawn.data(), size_t(width));
    std::vector<uint8_t> rgb;
    rgb.reserve(drawn.size() * 3);
    for (uint32_t colour : drawn)
        for (int shift = 16; shift >= 0; shift -= 8) rgb.push_back(uint8_t(colour >> shift));
    return rgb;
}
