/*
 * Ends the program on an error. The screen's mode is restored first, so the message shows in the
 * mode the program started in.
 */
#include "player/fatal.h"

#include <cstdio>

#include "pc/c_runtime.h"
#include "player/screen.h"

void fatal_error(const char* message) {
    close_screen();
    std::puts(message);
    runtime_exit(255);
}

void fatal_error_with_name(const char* format, const char* name) {
    close_screen();
    std::printf(format, name);
    std::putchar('\n');
    runtime_exit(255);
}

void fail_short_read(const char* name) { fatal_error_with_name("Couldn't read all of %s\n", name); }
