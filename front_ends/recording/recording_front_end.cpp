/*
 * A front end for tests that stores each presented picture with its palette and time, and feeds
 * the keyboard from a time-ordered script of set-1 codes. The machine reaches it through the four
 * functions in recording_front_end. The setters change the one static Recording, which reset
 * replaces whole. A key code is turned into codes by searching the BIOS's table for the first key
 * that gives it.
 */
#include "front_ends/recording/recording_front_end.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "machine/bios_keys.h"
#include "machine/clock.h"
#include "machine/keyboard.h"
#include "machine/vga.h"

struct ScriptedKey {
    int64_t time_ns;
    std::vector<uint8_t> codes;
};

struct Recording {
    std::vector<RecordedFrame> frames;
    std::vector<ScriptedKey> scripted_keys;  // by time
    bool window_open = false;
    bool refuse_window = false;
    bool keep_last_only = false;
    int window_opens = 0;
    // Simulated nanoseconds that each present moves the clock on; 0 leaves the clock where it is.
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
    // Clearing before the push keeps at most one frame, the newest.
    if (recording.keep_last_only) recording.frames.clear();
    recording.frames.push_back(std::move(frame));
    // The clock moves only after the frame is stored, so a frame's time_ns is when its drawing
    // began.
    clock_advance(recording.present_ns);
}

// Codes that find the keyboard's buffer full wait for the next look.
static void recording_pump_events() {
    int64_t now = clock_now();
    // The script is sorted by time, so the loop stops at the first key not yet due.
    while (!recording.scripted_keys.empty() && recording.scripted_keys.front().time_ns <= now) {
        // A refused key stays at the front, so it and every later key keep their order for the
        // next pump.
        if (!keyboard_send(recording.scripted_keys.front().codes)) return;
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

void recording_front_end_send_codes_at(int64_t time_ns, std::vector<uint8_t> codes) {
    ScriptedKey key{time_ns, std::move(codes)};
    // upper_bound puts a key after any already scripted for the same time, so keys at one time go
    // in the order they were added.
    auto later = std::upper_bound(recording.scripted_keys.begin(), recording.scripted_keys.end(), key,
                                  [](const ScriptedKey& a, const ScriptedKey& b) { return a.time_ns < b.time_ns; });
    recording.scripted_keys.insert(later, std::move(key));
}

struct HeldShift {
    uint8_t flags;  // the BIOS's shift flags while it is held
    uint8_t make_code;
};

// Plain first, then Shift, Ctrl and Alt.
static constexpr HeldShift held_shifts[] = {
    {0, 0},
    {bios_keys_left_shift, bios_keys_left_shift_code},
    {bios_keys_ctrl, bios_keys_ctrl_code},
    {bios_keys_alt, bios_keys_alt_code},
};

// The codes of a key that gives the key code with no lock on; false when none does.
static bool codes_of_key_code(uint16_t key_code, std::vector<uint8_t>& codes) {
    // The search runs through unextended keys before extended ones, and for each it tries plain,
    // Shift, Ctrl, then Alt. Make codes run from 1 up to below the break bit, and the first match
    // wins.
    for (bool extended : {false, true})
        for (const HeldShift& shift : held_shifts)
            for (int make_code = 1; make_code < keyboard_break_bit; ++make_code) {
                if (bios_keys_code(uint8_t(make_code), extended, shift.flags) != key_code) continue;
                // The held key goes down before the key and up after it: shift make, key make, key
                // break, shift break.
                if (shift.make_code) keyboard_append_codes(codes, shift.make_code, false, true);
                keyboard_append_codes(codes, uint8_t(make_code), extended, true);
                keyboard_append_codes(codes, uint8_t(make_code), extended, false);
                if (shift.make_code) keyboard_append_codes(codes, shift.make_code, false, false);
                return true;
            }
    return false;
}

void recording_front_end_press_key_at(int64_t time_ns, uint16_t key_code) {
    std::vector<uint8_t> codes;
    if (!codes_of_key_code(key_code, codes)) {
        std::fprintf(stderr, "recording front end: no key gives the key code %04X\n", key_code);
        std::abort();
    }
    recording_front_end_send_codes_at(time_ns, std::move(codes));
}
