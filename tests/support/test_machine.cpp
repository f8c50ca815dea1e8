#include "tests/support/test_machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "machine/memory.h"
#include "machine/recording_front_end.h"
#include "player/playlist.h"

void boot_test_machine() {
    recording_reset();
    machine_boot({ClockKind::simulated, &recording_front_end});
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
    for (char& c : name)
        if (c == '/') c = '_';
    static std::string made_for;
    auto directory = std::filesystem::temp_directory_path() / ("tavrin-" + std::to_string(getpid())) / name;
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
