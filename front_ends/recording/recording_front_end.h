#pragma once
#include <cstdint>
#include <vector>

#include "machine/front_end.h"

// The front end of tests: keeps every presented picture with its palette and time, presses
// scripted keys on the stand-in's keyboard when their time comes, and can refuse the window.
struct RecordedFrame {
    std::vector<uint8_t> pixels;  // 64,000 index bytes
    std::vector<uint8_t> dac;     // 768 6-bit values
    int64_t time_ns;
};

extern const FrontEnd recording_front_end;

void recording_front_end_reset();
const std::vector<RecordedFrame>& recording_front_end_frames();
bool recording_front_end_window_open();
int recording_front_end_window_opens();
void recording_front_end_refuse_window(bool refuse);
// Keeps only the count and the last frame: for long runs.
void recording_front_end_keep_last_only(bool last_only);
// Each picture takes this long to show, on the simulated clock, as a slow window's drawing does.
void recording_front_end_present_takes(int64_t ns);
// At the first look at host events at or after the time, the keyboard sends the codes of the key
// that gives this key code, pressed and let go, with Shift, Ctrl or Alt held around it as the
// code needs (the first such key of the BIOS's table: a key code no key gives is a fault of the
// test, and ends the process).
void recording_front_end_press_key_at(int64_t time_ns, uint16_t key_code);
// The keyboard sends these set-1 codes then, as they are.
void recording_front_end_send_codes_at(int64_t time_ns, std::vector<uint8_t> codes);
