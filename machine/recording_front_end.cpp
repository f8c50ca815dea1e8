/*
 * A front end for runs without a screen: it keeps each presented picture and palette with its
 * time, and feeds keys scripted in advance to the keyboard once the clock reaches their times.
 * Setters steer it, and recording_reset puts everything back to its defaults.
 */
#include "machine/recording_front_end.h"

#include <algorithm>

#include "machine/clock.h"
#include "machine/keyboard.h"
#include "machine/vga.h"

struct ScriptedKey {
    int64_t time_ns;
    uint16_t key_code;
};

static std::vector<RecordedFrame> frames;
static std::vector<ScriptedKey> scripted_keys;
static bool window_open = false;
// When set, opening the window fails, so a mode set to 13h reports false.
static bool refuse_window = false;
static bool keep_last_only = false;
static int window_opens = 0;

static bool recording_open_window() {
    if (refuse_window) return false;
    window_open = true;
    ++window_opens;
    return true;
}

static void recording_close_window() { window_open = false; }

static void recording_present(const uint8_t* pixels, const uint8_t* dac, int64_t time_ns) {
    RecordedFrame frame{{pixels, pixels + picture_bytes}, {dac, dac + dac_bytes}, time_ns};
    // Cleared before the push, so with keep_last_only just the newest frame remains.
    if (keep_last_only) frames.clear();
    frames.push_back(std::move(frame));
}

static void recording_pump_events() {
    int64_t now = clock_now();
    // Keys are sorted by time, so the front holds the earliest; each one due by now is pushed in
    // order.
    while (!scripted_keys.empty() && scripted_keys.front().time_ns <= now) {
        keyboard_push(scripted_keys.front().key_code);
        scripted_keys.erase(scripted_keys.begin());
    }
}

const FrontEnd recording_front_end = {recording_open_window, recording_close_window, recording_present,
                                      recording_pump_events};

void recording_reset() {
    frames.clear();
    scripted_keys.clear();
    window_open = false;
    refuse_window = false;
    keep_last_only = false;
    window_opens = 0;
}

const std::vector<RecordedFrame>& recorded_frames() { return frames; }
bool recording_window_open() { return window_open; }
int recording_window_opens() { return window_opens; }
void recording_refuse_window(bool refuse) { refuse_window = refuse; }
void recording_keep_last_only(bool last_only) { keep_last_only = last_only; }

void recording_press_key_at(int64_t time_ns, uint16_t key_code) {
    ScriptedKey key{time_ns, key_code};
    // upper_bound puts a key after any others of the same time, so keys pressed for one instant
    // arrive in the order given.
    auto later = std::upper_bound(scripted_keys.begin(), scripted_keys.end(), key,
                                  [](const ScriptedKey& a, const ScriptedKey& b) { return a.time_ns < b.time_ns; });
    scripted_keys.insert(later, key);
}
