#pragma once
#include <cstdint>

// Where the machine's display and keyboard meet the host. Plain function pointers: the SDL
// window for people, the recording front end for tests.
struct FrontEnd {
    // Mode 13h asks for the window; false when it cannot be had.
    bool (*open_window)();
    // Back to the text mode: the window goes, the terminal is the text screen.
    void (*close_window)();
    // One refresh of the display: 64,000 index bytes and 256 DAC entries of 6 bits, as they
    // stood when the retrace ending at time_ns ended.
    void (*present)(const uint8_t* pixels, const uint8_t* dac, int64_t time_ns);
    // Host events: key presses go to the keyboard buffer; closing the window ends the program.
    void (*pump_events)();
};
