/*
 * Boots the machine with a real clock and the SDL front end, then runs the player.
 */
#include "machine/desktop_messages.h"
#include "machine/machine.h"
#include "machine/sdl_front_end.h"
#include "player/playlist.h"

int main(int argc, char** argv) {
    machine_boot({ClockKind::real, desktop_messages_front_end(&sdl_front_end)});
    machine_exit(player::main(argc, argv));
}
