/*
 * Helpers for tests that run the program on the machine: booting it, putting strings in its heap,
 * per-test temporary files, and a numbered animation whose frames can be found again. Output
 * written while graphics are still up can also be marked. temporary_directory empties its
 * directory only on a test's first call.
 */
#include "tests/support/test_machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "front_ends/recording/recording_front_end.h"
#include "front_ends/recording/test_boot.h"
#include "machine/heap.h"
#include "machine/memory.h"
#include "machine/pit.h"
#include "machine/vga.h"
#include "player/playlist.h"

void boot_test_machine() {
    test_boot_machine(ClockKind::simulated, &recording_front_end);
    // Tests share one process, so globals left by an earlier test are reset after the boot.
    program_reset();
}

char* machine_string(const std::string& text) {
    auto copy = static_cast<char*>(heap_allocate(uint16_t(text.size() + 1)));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

std::string temporary_directory() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Parameterised test names contain '/', which would make nested directories.
    for (char& c : name)
        if (c == '/') c = '_';
    static std::string made_for;
    auto directory = std::filesystem::temp_directory_path() / ("tavrin-" + std::to_string(getpid())) / name;
    // Later calls in the same test keep the files already written.
    if (made_for != name) {
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        made_for = name;
    }
    return directory.string();
}

std::string write_temporary_file(const std::string& name, const Bytes& bytes) {
    std::string path = temporary_directory() + "/" + name;
    EXPECT_TRUE(write_file(path, bytes));
    return path;
}

std::vector<WriterFrame> numbered_frames(int count) {
    std::vector<WriterFrame> frames;
    for (int i = 0; i < count; ++i) {
        WriterFrame frame{Bytes(64'000, 0), Bytes(768, 0)};
        for (int y = 20; y < 180; ++y)
            for (int x = 10 * i; x < 10 * i + 8 && x < 320; ++x) frame.pixels[size_t(y * 320 + x)] = 1;
        frame.pixels[0] = uint8_t(i + 1);
        frame.palette[3] = uint8_t(i % 64);
        frame.palette[4] = 63;
        frames.push_back(frame);
    }
    return frames;
}

int frame_index_of(const std::vector<uint8_t>& pixels, const std::vector<WriterFrame>& frames) {
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].pixels == pixels) return int(i);
    return -1;
}

static ssize_t write_marked(void*, const char* text, size_t size) {
    bool graphics = vga_mode() == video_mode_13h || pit_divisor() == 0x4242;
    if (graphics) fputs("<graphics>", stderr);
    fwrite(text, 1, size, stderr);
    return ssize_t(size);
}

void watch_output_in_child() {
    cookie_io_functions_t functions{};
    functions.write = write_marked;
    // Unbuffered, so each write is checked against the machine's state when it happens, not when a
    // buffer fills.
    FILE* watched = fopencookie(nullptr, "w", functions);
    setvbuf(watched, nullptr, _IONBF, 0);
    // From here on, printf and puts go through write_marked.
    stdout = watched;
}
