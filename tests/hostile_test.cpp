// Every malformed or foreign file of the shared hostile collection, played by build/tavrin: it
// ends in one of the program's own messages and statuses, or plays on, within a time bound;
// never a crash, a sanitizer report or a hang. The window is SDL's offscreen one, so no display
// is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "tests/support/process.h"

namespace {

const std::string tavrin = TAVRIN_BINARY;
// How long a file may run; a player still running after this counts as playing on.
constexpr double seconds_to_end_or_play_on = 4;

std::string hostile_directory() {
    // With TAVRIN_SHARED unset the path is empty, no files are found and the test is skipped.
    const char* shared = std::getenv("TAVRIN_SHARED");
    return shared ? std::string(shared) + "/fixtures/hostile" : "";
}

std::vector<std::string> hostile_files() {
    std::vector<std::string> files;
    std::string directory = hostile_directory();
    if (directory.empty() || !std::filesystem::is_directory(directory)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() != ".md") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Puts a backslash before each regex special character so a path with dots or brackets matches
// only literally in own_words.
std::string escaped(const std::string& text) { return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

TEST(HostileFilesTest, EachEndsInTheProgramsOwnWordsOrPlaysOn) {
    std::vector<std::string> files = hostile_files();
    if (files.empty()) GTEST_SKIP() << "no hostile collection at " << hostile_directory();
    for (const std::string& file : files) {
        Process player = start_process(tavrin, {file}, {"SDL_VIDEODRIVER=offscreen", "DISPLAY"});
        int status = wait_for_exit(player, seconds_to_end_or_play_on);
        // wait_for_exit gives -1 when the bound passes with the player still running; the player
        // is killed in either case before its output is read.
        bool played_on = status == -1;
        kill_process(player);
        std::string output = process_output(player), errors = process_errors(player);
        std::string name = escaped(file);
        // regex_match must cover the whole output, so one of these messages, ending in its
        // newline, is all a player that ends may print.
        std::regex own_words("Couldn't read all of " + name + "\n\n|Bad magic! Not a FLI frame\n|File " + name +
                             " appears to be damaged\n|" + name + " doesn't seem to be a FLI file, sorry\n");
        if (played_on) {
            EXPECT_EQ(output, "") << file;
        } else {
            EXPECT_TRUE(status == 255 || status == 0) << file << " ended with status " << status;
            EXPECT_TRUE(std::regex_match(output, own_words)) << file << " printed: " << output;
            // Exit status 0 is accepted only together with the not-a-FLI-file message.
            if (status == 0) {
                EXPECT_NE(output.find("doesn't seem to be a FLI file"), std::string::npos) << file;
            }
        }
        // A sanitizer's report goes to the error stream, so it fails the file even when status and
        // output look right.
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << file << ":\n" << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << file << ":\n" << errors;
        std::printf("%-45s %s\n", std::filesystem::path(file).filename().c_str(),
                    played_on ? "plays on" : ("status " + std::to_string(status) + ": " + output.substr(0, output.find('\n'))).c_str());
    }
}

}  // namespace
