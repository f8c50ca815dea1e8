// thumbnail_bench [RUNS]: build/tavrin-thumbnailer run as a file manager runs it, a whole process
// each time, on the demo, on a 1,200-frame file (starfield) and on the same length starting with
// 64 black frames (every frame the rule looks at is looked at, then frame 1 is taken), and with
// no file at all (its start-up: the usage line). Prints each one's median and best wall-clock
// and processor time (user and system) over RUNS runs (25 when not given), and the load.
// Target: well under 100 ms a thumbnail, whatever the file's length.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/content.h"
#include "tools/demo.h"

constexpr int default_runs = 25;
constexpr int black_frames = 64;

struct Timing {
    double wall_ms, cpu_ms;
};

// One run of the thumbnailer with its output thrown away; its status in status. Spawned, as file
// managers start helpers: a fork would copy this process's pictures, and the child's exec would
// tear them down on the thumbnailer's time.
static Timing run_once(const std::vector<std::string>& arguments, int& status) {
    std::vector<char*> argv{const_cast<char*>(TAVRIN_THUMBNAILER_BINARY)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        status = 127;
        return {};
    }
    int wait_status = 0;
    rusage usage{};
    wait4(child, &wait_status, 0, &usage);
    double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    auto ms = [](timeval t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
    return {wall, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

static void measure(const std::string& name, int frames, const std::vector<std::string>& arguments, int runs,
                    int wanted_status) {
    std::vector<double> wall, cpu;
    int status = 0;
    for (int i = 0; i < runs; ++i) {
        Timing timing = run_once(arguments, status);
        if (status != wanted_status) {
            std::printf("%s: status %d\n", name.c_str(), status);
            return;
        }
        wall.push_back(timing.wall_ms);
        cpu.push_back(timing.cpu_ms);
    }
    std::printf("%-22s frames=%-5d wall_ms: median=%.1f best=%.1f  cpu_ms: median=%.1f best=%.1f\n", name.c_str(),
                frames, median(wall), *std::min_element(wall.begin(), wall.end()), median(cpu),
                *std::min_element(cpu.begin(), cpu.end()));
}

static std::string load() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : default_runs;
    if (runs < 1) {
        std::fprintf(stderr, "usage: thumbnail_bench [RUNS]\n");
        return 2;
    }
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("thumbnail_bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ContentAnimation starfield = content_animation("starfield");
    std::vector<WriterFrame> black_start(black_frames, WriterFrame{Bytes(picture_bytes, 0), Bytes(dac_bytes, 0)});
    black_start.insert(black_start.end(), starfield.frames.begin(), starfield.frames.end() - black_frames);
    struct File {
        std::string name;
        int frames;
        Bytes bytes;
    };
    std::vector<File> files = {
        {"demo", demo_frame_count, encode_fli(demo_frames(), demo_speed)},
        {"starfield", int(starfield.frames.size()), content_fli(starfield)},
        {"starfield_black_start", int(black_start.size()), encode_fli(black_start, starfield.speed)},
    };
    std::printf("load average %s; %d runs each\n", load().c_str(), runs);
    measure("start_up (usage line)", 0, {}, runs, 2);
    for (const File& file : files) {
        std::string input = (folder / (file.name + ".fli")).string();
        if (!write_file(input, file.bytes)) {
            std::fprintf(stderr, "thumbnail_bench: cannot write %s\n", input.c_str());
            return 1;
        }
        measure(file.name, file.frames, {input, (folder / (file.name + ".png")).string()}, runs, 0);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
