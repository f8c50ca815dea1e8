/*
 * Prepares one fuzz input: writes its bytes to a file named by the process id, so parallel fuzzers
 * do not share it, silences stdout, and boots the machine with a simulated clock and the recording
 * front end. The exit hook then throws ProgramEnded.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>

#include "front_ends/recording/recording_front_end.h"
#include "front_ends/recording/test_boot.h"
#include "machine/exit.h"
#include "machine/machine.h"
#include "player/playlist.h"
#include "player/screen.h"

const std::string& fuzz_input_path() {
    static const std::string path = "/tmp/tavrin-fuzz-" + std::to_string(getpid()) + ".fli";
    return path;
}

static void throw_program_ended(int status) { throw ProgramEnded{status}; }

void start_program_with_file(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(fuzz_input_path().c_str(), "wb");
    if (file) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    // A function-local static, so stdout is redirected only once per process.
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    test_boot_machine(ClockKind::simulated, &recording_front_end);
    recording_front_end_keep_last_only(true);
    exit_set_hook(throw_program_ended);
    program_reset();
    open_screen();
}
