// The part file the exporter and the thumbnailer write OUT through: made beside OUT with the
// permissions any new file gets, renamed when whole, removed on failure and by HUP, INT and TERM,
// unless the process started with the signal ignored.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "front_ends/common/part_file.h"

namespace {

namespace fs = std::filesystem;

// The process id keeps test processes running side by side out of each other's folders; TearDown
// removes this whole tree after each test.
fs::path test_folders() { return fs::temp_directory_path() / ("tavrin-part-file-" + std::to_string(getpid())); }

// A fresh folder of the test's own.
std::string new_folder(const std::string& name) {
    fs::path folder = test_folders() / name;
    // Clearing first keeps anything left from an earlier run out of folder_names.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

class PartFileTest : public testing::Test {
protected:
    void TearDown() override { fs::remove_all(test_folders()); }
};

std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string file_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

mode_t permissions(const std::string& path) {
    struct stat info {};
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type; a failed
    // stat gives all ones, which matches no expected mode.
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

TEST_F(PartFileTest, OutGetsTheWholeContentAndThePermissionsAnyNewFileGets) {
    const std::vector<uint8_t> content = {'p', 'n', 'g'};
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        std::string folder = new_folder("mask_" + std::to_string(mask));
        std::string output = folder + "/out.png";
        // The umask is in force only while the part file is made, so 0666 & ~mask (0600 for 077)
        // on OUT shows the mode was fixed at creation and kept by the rename.
        mode_t previous = umask(mask);
        std::string problem;
        ASSERT_TRUE(part_file_make(output, problem)) << problem;
        umask(previous);
        std::string part = part_file_path();
        EXPECT_EQ(part.rfind(output + ".part-", 0), 0u) << part;
        // ".part-" is six characters, so exactly six more follow it.
        EXPECT_EQ(part.size(), output.size() + 12);
        EXPECT_EQ(permissions(part), 0666 & ~mask) << "umask " << mask;
        ASSERT_TRUE(part_file_write(content, problem)) << problem;
        ASSERT_TRUE(part_file_rename(problem)) << problem;
        EXPECT_EQ(folder_names(folder), std::vector<std::string>{"out.png"});
        EXPECT_EQ(file_text(output), "png");
        EXPECT_EQ(permissions(output), 0666 & ~mask) << "umask " << mask;
        // After a rename the recorded part path reads empty.
        EXPECT_STREQ(part_file_path(), "");
    }
}

// The system's reason, or the name's length; nothing left behind, and a file already under OUT's
// name left as it was.
TEST_F(PartFileTest, AFailureGivesItsReasonAndLeavesNothing) {
    std::string folder = new_folder("failures");
    std::string problem;
    EXPECT_FALSE(part_file_make(folder + "/no_such_folder/out.png", problem));
    EXPECT_EQ(problem, "No such file or directory");
    // A 5000-character name gives the module's own message rather than the system's.
    EXPECT_FALSE(part_file_make(folder + "/" + std::string(5000, 'x'), problem));
    EXPECT_EQ(problem, "the name is too long");
    EXPECT_STREQ(part_file_path(), "");

    // OUT's name is taken by a non-empty folder, so the rename fails and the folder with its
    // content must survive part_file_remove.
    fs::create_directories(folder + "/a_folder.png/inside");
    ASSERT_TRUE(part_file_make(folder + "/a_folder.png", problem)) << problem;
    ASSERT_TRUE(part_file_write({'x'}, problem)) << problem;
    EXPECT_FALSE(part_file_rename(problem));
    EXPECT_EQ(problem, "Is a directory");
    part_file_remove();
    EXPECT_EQ(folder_names(folder), std::vector<std::string>{"a_folder.png"});
    EXPECT_EQ(folder_names(folder + "/a_folder.png"), std::vector<std::string>{"inside"});
}

// In a child that makes its part file and then raises the signal: the status it ends with.
int raise_after_making(const std::string& output, int signal_number, bool ignored_at_start) {
    // The signal is raised in a forked child so that only the child ends; exit 3 means the part
    // file could not be made, exit 0 that the signal did not end it.
    pid_t child = fork();
    if (child == 0) {
        // The signal is ignored before part_file_remove_on_signals is called, so the child starts
        // with it ignored.
        if (ignored_at_start) signal(signal_number, SIG_IGN);
        part_file_remove_on_signals();
        std::string problem;
        if (!part_file_make(output, problem)) _exit(3);
        raise(signal_number);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST_F(PartFileTest, HupIntAndTermRemoveItAndEndTheProcessUnlessIgnoredAtStart) {
    for (int signal_number : {SIGHUP, SIGINT, SIGTERM}) {
        std::string folder = new_folder("signal_" + std::to_string(signal_number));
        int status = raise_after_making(folder + "/out.png", signal_number, false);
        // The child must end by that very signal, with its part file gone.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "signal " << signal_number;
        EXPECT_EQ(folder_names(folder), std::vector<std::string>{}) << "signal " << signal_number;

        folder = new_folder("ignored_" + std::to_string(signal_number));
        status = raise_after_making(folder + "/out.png", signal_number, true);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << signal_number;
        // With the signal ignored the child carries on to exit 0, leaving its part file as the
        // folder's one entry.
        EXPECT_EQ(folder_names(folder).size(), 1u) << "signal " << signal_number;
    }
}

}  // namespace
