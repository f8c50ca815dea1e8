// tavrin-export: plays one FLI animation on the stand-in PC with the simulated clock and writes
// what the screen shows, and when, into a video or an animated picture. Host code: it boots the
// machine and runs the player's own main() on the one file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "front_ends/common/command_line.h"
#include "front_ends/common/part_file.h"
#include "front_ends/export/export_encoder.h"
#include "front_ends/export/export_front_end.h"
#include "front_ends/export/export_libav.h"
#include "machine/exit.h"
#include "machine/machine.h"
#include "machine/vga.h"
#include "player/playlist.h"

constexpr int exit_exported = 0;
constexpr int exit_not_recorded = 1;
constexpr int exit_usage = 2;
constexpr int most_loops = 100'000;
constexpr int longest_side = 8192;
constexpr int mp4_width = 960, mp4_height = 720;
constexpr const char* usage = "usage: tavrin-export [--loops N] [--size WxH] IN.fli OUT.mkv|.mp4|.gif|.apng";

struct Arguments {
    int loops = 1;
    bool sized = false;  // --size given
    int width = screen_width, height = screen_height;
    std::string input, output;
    ExportFormat format = ExportFormat::mkv;
};

static int usage_error(const std::string& problem) {
    std::fprintf(stderr, "tavrin-export: %s\n%s\n", problem.c_str(), usage);
    return exit_usage;
}

static bool parse_size(const std::string& text, int& width, int& height) {
    size_t x = text.find('x');
    return x != std::string::npos && command_line_parse_count(text.substr(0, x), 1, longest_side, width) &&
           command_line_parse_count(text.substr(x + 1), 1, longest_side, height);
}

static bool parse_option(const std::string& option, const std::string& value, Arguments& arguments) {
    if (option == "--loops") return command_line_parse_count(value, 1, most_loops, arguments.loops);
    arguments.sized = true;
    return parse_size(value, arguments.width, arguments.height);
}

// An .mp4 is for sharing: without --size, square pixels at 4:3, large enough that 4:2:0 colour
// (one colour to each 2 x 2 pixels) does not smear the VGA's single pixels. H.264's 4:2:0 needs
// an even width and height.
static bool mp4_size(Arguments& arguments, std::string& problem) {
    if (arguments.format != ExportFormat::mp4) return true;
    if (!arguments.sized) {
        arguments.width = mp4_width;
        arguments.height = mp4_height;
    }
    if (arguments.width % 2 == 0 && arguments.height % 2 == 0) return true;
    problem = "an .mp4 needs an even width and height: " + std::to_string(arguments.width) + "x" +
              std::to_string(arguments.height);
    return false;
}

static bool parse_arguments(int argc, char** argv, Arguments& arguments, std::string& problem) {
    constexpr std::string_view options[] = {"--loops", "--size"};
    CommandLine line;
    if (!command_line_split(argc, argv, options, line, problem)) return false;
    for (const CommandLineOption& option : line.options) {
        if (parse_option(option.name, option.value, arguments)) continue;
        problem = "bad value for " + option.name + ": " + option.value;
        return false;
    }
    arguments.input = line.input;
    arguments.output = line.output;
    if (!export_encoder_format_of(arguments.output, arguments.format)) {
        problem = "OUT must end in .mkv, .mp4, .gif or .apng: " + arguments.output;
        return false;
    }
    return mp4_size(arguments, problem);
}

// A folder under OUT's name is found before the player runs, not once the file is written.
static bool reserve_part_file(const std::string& output, std::string& problem) {
    struct stat info {};
    if (stat(output.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        problem = "it is a folder";
        return false;
    }
    return part_file_make(output, problem);
}

static int cannot_write(const Arguments& arguments, const std::string& problem) {
    export_encoder_abandon();
    part_file_remove();
    std::fprintf(stderr, "tavrin-export: cannot write %s: %s\n", arguments.output.c_str(), problem.c_str());
    return exit_usage;
}

// What is left once the player has ended: the file finished and put under OUT's name, or, when
// the loops were not all recorded, nothing.
static int finish(const Arguments& arguments) {
    std::fflush(stdout);
    if (!export_front_end_reached_end()) {
        export_encoder_abandon();
        part_file_remove();
        std::fprintf(stderr, "tavrin-export: nothing written: %s did not play through %d loop%s\n",
                     arguments.input.c_str(), arguments.loops, arguments.loops == 1 ? "" : "s");
        return exit_not_recorded;
    }
    std::string problem;
    export_front_end_encode_last();
    if (!export_encoder_finish(problem)) return cannot_write(arguments, problem);
    if (!part_file_rename(problem)) return cannot_write(arguments, problem);
    return exit_exported;
}

static Arguments exported;

// The player ended through the machine's exit: on its fatal path nothing is kept; a plain end
// (an Esc taken while DOS waited on a stream) ends as a return from the player would.
static void finish_on_exit(int status) {
    if (status == 0) std::exit(finish(exported));
    export_encoder_abandon();
    part_file_remove();
    std::exit(status & 0xFF);
}

// The player's own main() on the one file, until the front end's Esc after the last loop.
static void play(const Arguments& arguments) {
    machine_boot({ClockKind::simulated, &export_front_end});
    exported = arguments;
    exit_set_hook(finish_on_exit);
    export_front_end_start({arguments.loops, isatty(STDERR_FILENO) == 1, arguments.output});
    std::string program = "tavrin", input = arguments.input;
    std::vector<char*> argv{program.data(), input.data(), nullptr};
    player::main(2, argv.data());
}

int main(int argc, char** argv) {
    Arguments arguments;
    std::string problem;
    if (!parse_arguments(argc, argv, arguments, problem)) return usage_error(problem);
    if (export_encoder_needs_libav(arguments.format) && !export_libav_linked) {
        export_libav_hand_over(argv, problem);
        return usage_error("cannot write " + arguments.output + ": " + problem);
    }
    part_file_remove_on_signals();
    if (!reserve_part_file(arguments.output, problem))
        return usage_error("cannot write " + arguments.output + ": " + problem);
    if (!export_encoder_open({part_file_path(), arguments.format, arguments.width, arguments.height},
                             problem)) {
        part_file_remove();
        return usage_error("cannot write " + arguments.output + ": " + problem);
    }
    play(arguments);
    return finish(arguments);
}
