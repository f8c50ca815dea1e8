#include "front_ends/recording/recording_front_end.h"

#include <algorithm>

#include "machine/clock.h"
#include "machine/keyboard.h"
#include "machine/vga.h"

struct ScriptedKey {
    int64_t time_ns;
    uint16_t key_code;
};

struct Recording {
    std::vector<RecordedFrame> frames;
    std::vector<ScriptedKey> scripted_keys;  // by time
    bool window_open = false;
    bool refuse_window = false;
    bool keep_last_only = false;
    int window_opens = 0;
    int64_t present_ns = 0;
};

static Recording recording;

static bool recording_open_window() {
    if (recording.refuse_window) return false;
    recording.window_open = true;
    ++recording.window_opens;
    return true;
}

static void recording_close_window() { recording.window_open = false; }

static void recording_present(const uint8_t* pixels, const uint8_t* dac, int64_t time_ns) {
    RecordedFrame frame{{pixels, pixels + picture_bytes}, {dac, dac + dac_bytes}, time_ns};
    if (recording.keep_last_only) recording.frames.clear();
    recording.frames.push_back(std::move(frame));
    clock_advance(recording.present_ns);
}

static void recording_pump_events() {
    int64_t now = clock_now();
    while (!recording.scripted_keys.empty() && recording.scripted_keys.front().time_ns <= now) {
        keyboard_push(recording.scripted_keys.front().key_code);
        recording.scripted_keys.erase(recording.scripted_keys.begin());
    }
}

const FrontEnd recording_front_end = {recording_open_window, recording_close_window, recording_present,
                                      recording_pump_events};

void recording_front_end_reset() { recording = Recording{}; }

const std::vector<RecordedFrame>& recording_front_end_frames() { return recording.frames; }
bool recording_front_end_window_open() { return recording.window_open; }
int recording_front_end_window_opens() { return recording.window_opens; }
void recording_front_end_refuse_window(bool refuse) { recording.refuse_window = refuse; }
void recording_front_end_keep_last_only(bool last_only) { recording.keep_last_only = last_only; }
void recording_front_end_present_takes(int64_t ns) { recording.present_ns = ns; }

void recording_front_end_press_key_at(int64_t time_ns, uint16_t key_code) {
    ScriptedKey key{time_ns, key_code};
    auto later = std::upper_bound(recording.scripted_keys.begin(), recording.scripted_keys.end(), key,
                                  [](const ScriptedKey& a, const ScriptedKey& b) { return a.time_ns < b.time_ns; });
    recording.scripted_keys.insert(later, key);
}
