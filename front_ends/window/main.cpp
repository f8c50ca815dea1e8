// The process: boots the one machine on the real clock with the window, then runs the program
// on it; the program's status is the process's.
#include "front_ends/window/desktop_messages.h"
#include "front_ends/window/sdl_front_end.h"
#include "machine/exit.h"
#include "machine/machine.h"
#include "player/playlist.h"

int main(int argc, char** argv) {
    bool from_desktop_entry = desktop_messages_take_entry_option(argc, argv);
    machine_boot({.clock = ClockKind::real,
                  .front_end = desktop_messages_front_end(&sdl_front_end, from_desktop_entry),
                  .catch_signals = true});
    exit_program(player::main(argc, argv));
}
