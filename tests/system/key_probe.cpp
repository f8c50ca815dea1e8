// For the window's key tests: the real window, keyboard and BIOS, and in place of the player a
// loop that asks the BIOS for keys as the player does (interrupt 16h functions 01h and 00h, a
// display refresh apart) and prints the code of each in hexadecimal, one a line, until Esc.
#include <cstdio>

#include "front_ends/window/sdl_front_end.h"
#include "machine/machine.h"
#include "pc/display.h"

int main() {
    machine_boot({.clock = ClockKind::real, .front_end = &sdl_front_end, .catch_signals = true});
    set_video_mode(video_mode_13h);
    if (get_video_mode() != video_mode_13h) return 1;
    for (uint16_t key = 0; key != key_code_escape;) {
        await_retrace_end();
        await_retrace();
        key = poll_key();
        if (key == 0) continue;
        std::printf("%04X\n", key);
        std::fflush(stdout);
    }
    set_video_mode(video_mode_text);
    return 0;
}
