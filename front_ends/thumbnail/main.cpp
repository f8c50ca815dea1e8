// tavrin-thumbnailer: a picture of one FLI animation for file managers, from the player's own
// main() on the stand-in PC with the simulated clock. The front end takes a frame and ends the
// program there; the picture, at 4:3 through the area scaler, is written as a PNG beside OUT and
// renamed to it. Host code: it boots the machine and runs the player on the one file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "front_ends/common/command_line.h"
#include "front_ends/common/part_file.h"
#include "front_ends/thumbnail/thumbnail_front_end.h"
#include "front_ends/thumbnail/thumbnail_png.h"
#include "machine/exit.h"
#include "machine/machine.h"
#include "player/playlist.h"

constexpr int exit_written = 0;
constexpr int exit_not_an_animation = 1;
constexpr int exit_usage = 2;
constexpr int default_size = 256;
constexpr int largest_size = 4096;
constexpr const char* usage = "usage: tavrin-thumbnailer [-s SIZE] IN.fli OUT.png";

struct Arguments {
    int size = default_size;  // of the longer side, in pixels
    std::string input, output;
};

static Arguments arguments;
// Where the player's messages go instead of standard output; -1 when they stay there.
static int messages_fd = -1;

static int usage_error(const std::string& problem) {
    std::fprintf(stderr, "tavrin-thumbnailer: %s\n%s\n", problem.c_str(), usage);
    return exit_usage;
}

static bool parse_arguments(int argc, char** argv, std::string& problem) {
    constexpr std::string_view options[] = {"-s"};
    CommandLine line;
    if (!command_line_split(argc, argv, options, line, problem)) return false;
    for (const CommandLineOption& option : line.options) {
        if (command_line_parse_count(option.value, 1, largest_size, arguments.size)) continue;
        problem = "a size is 1 to " + std::to_string(largest_size) + " pixels: " + option.value;
        return false;
    }
    arguments.input = line.input;
    arguments.output = line.output;
    return true;
}

// The player prints its messages on standard output, which a file manager does not read: they
// are kept in memory instead, and a failure's reason goes to standard error in one line.
static void keep_player_messages() {
    int fd = memfd_create("tavrin-thumbnailer messages", MFD_CLOEXEC);
    if (fd < 0) return;
    if (dup2(fd, STDOUT_FILENO) < 0) {
        close(fd);
        return;
    }
    messages_fd = fd;
}

// The first line the player printed that is not empty.
static std::string player_message() {
    std::fflush(stdout);
    std::string text;
    char block[4096];
    ssize_t got;
    for (off_t at = 0; messages_fd >= 0 && (got = pread(messages_fd, block, sizeof block, at)) > 0; at += got)
        text.append(block, size_t(got));
    size_t start = text.find_first_not_of('\n');
    if (start == std::string::npos) return "the player showed no frame of it";
    return text.substr(start, text.find('\n', start) - start);
}

static int cannot_write(const std::string& problem) {
    part_file_remove();
    std::fprintf(stderr, "tavrin-thumbnailer: cannot write %s: %s\n", arguments.output.c_str(), problem.c_str());
    return exit_usage;
}

static int write_beside_and_rename(const std::vector<uint8_t>& png) {
    std::string problem;
    if (!part_file_make(arguments.output, problem) || !part_file_write(png, problem) || !part_file_rename(problem))
        return cannot_write(problem);
    return exit_written;
}

// The longer side is SIZE; the shorter three quarters of it, to the nearest pixel.
static int write_thumbnail() {
    int width = arguments.size, height = (3 * arguments.size + 2) / 4;
    std::vector<uint8_t> png = thumbnail_png_encode(thumbnail_front_end_draw(width, height).data(), width, height);
    if (png.empty()) return cannot_write("the picture cannot be compressed");
    return write_beside_and_rename(png);
}

// The program ended: at the frame taken, or without one (IN missing, not FLI, damaged or cut),
// with its own status: 0 after a file it could not play, 255 on its fatal path.
static int finish(int status) {
    if (thumbnail_front_end_taken()) return write_thumbnail();
    std::fprintf(stderr, "tavrin-thumbnailer: no thumbnail of %s: %s\n", arguments.input.c_str(),
                 player_message().c_str());
    return status == 0 ? exit_not_an_animation : status & 0xFF;
}

static void finish_on_exit(int status) { std::exit(finish(status)); }

int main(int argc, char** argv) {
    std::string problem;
    if (!parse_arguments(argc, argv, problem)) return usage_error(problem);
    part_file_remove_on_signals();
    keep_player_messages();
    machine_boot({ClockKind::simulated, &thumbnail_front_end});
    exit_set_hook(finish_on_exit);
    thumbnail_front_end_start(0);
    std::string program = "tavrin", input = arguments.input;
    std::vector<char*> player_argv{program.data(), input.data(), nullptr};
    return finish(player::main(2, player_argv.data()));
}
