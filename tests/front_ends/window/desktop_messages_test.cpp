// The desktop entry's mark on the command line, taken off by the process's main.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_ends/window/desktop_messages.h"

namespace {

// The player takes no options: the desktop entry's mark is taken off before it sees its
// arguments, and only as the first one, so that a file of that name can still be played.
TEST(DesktopEntryOption, IsTakenOnlyAsTheFirstArgument) {
    struct Case {
        std::vector<std::string> arguments, left;
        bool taken;
    };
    const std::string mark = desktop_entry_option;
    for (const Case& c : {Case{{"tavrin", mark, "/a.fli", "/b.fli"}, {"tavrin", "/a.fli", "/b.fli"}, true},
                          Case{{"tavrin", mark}, {"tavrin"}, true},
                          Case{{"tavrin", "a.fli", mark}, {"tavrin", "a.fli", mark}, false},
                          Case{{"tavrin", "./" + mark}, {"tavrin", "./" + mark}, false},
                          Case{{"tavrin"}, {"tavrin"}, false}}) {
        std::vector<std::string> strings = c.arguments;
        std::vector<char*> argv;
        for (std::string& argument : strings) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int argc = int(strings.size());
        EXPECT_EQ(desktop_messages_take_entry_option(argc, argv.data()), c.taken) << c.arguments.size();
        std::vector<std::string> left(argv.begin(), argv.begin() + argc);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(argv[size_t(argc)], nullptr);
    }
}

}  // namespace
