// The process: boots the one machine on the real clock with the window, then runs the program
// on it; the program's status is the process's.
#include "machine/desktop_messages.h"
#include "machine/machine.h"
#include "machine/sdl_front_end.h"
#include "player/playlist.h"

int main(int argc, char** argv) {
    bool from_desktop_entry = take_desktop_entry_option(argc, argv);
    machine_boot({.clock = ClockKind::real,
                  .front_end = desktop_messages_front_end(&sdl_front_end, from_desktop_entry),
                  .catch_signals = true});
    machine_exit(player::main(argc, argv));
}
