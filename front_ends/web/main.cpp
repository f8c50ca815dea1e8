#include <emscripten.h>

#include "front_ends/web/web_front_end.h"
#include "machine/exit.h"
#include "machine/machine.h"
#include "player/playlist.h"

// The end of the program, wherever exit_program is called: a JavaScript exception carries the
// status out through the program's WebAssembly frames to the page, which awaits main. Nothing
// on those frames needs undoing: the next run boots the machine and resets the program's
// globals, and the runtime, its memory and the page's files stay up for it.
EM_JS(void, end_run, (int status), { throw new Module.page.ProgramEnded(status); });

static void end_run_with(int status) { end_run(status & 0xFF); }

// The browser's main: the page calls it once a run (the demo at first, then each set of files
// opened or dropped), with the names of files it put in the memory file system.
int main(int argc, char** argv) {
    exit_set_hook(end_run_with);
    machine_boot({ClockKind::real, &web_front_end});
    web_front_end_start();
    program_reset();
    exit_program(player::main(argc, argv));
}
