// build/tavrin on an X server as a desktop user meets it: animations through pipes and FIFOs,
// the window answering Esc and its close button while DOS waits for a FIFO, and the message
// boxes of a start from the desktop entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/colour_levels.h"
#include "tests/support/process.h"
#include "tests/support/test_machine.h"
#include "tests/support/x_window.h"

namespace {

const std::string tavrin = TAVRIN_BINARY;
// What the desktop entry puts before the files it hands over (share/tavrin.desktop).
const std::string desktop_entry_option = "--desktop-entry";
constexpr int frame_count = 4;
constexpr int colour_count = 2 * frame_count;  // a second file's frames have colours of their own

void pause_for(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Frame i is the whole picture in one colour of its own: its centre pixel names it.
std::array<uint8_t, 3> colour_of(int frame) {
    return {uint8_t(frame * 16 % 64), uint8_t(63 - frame * 16 % 64), uint8_t(frame * 8 % 64)};
}

// Frames first to first + 3 of the colours.
Bytes coloured_animation(int16_t speed, int first = 0) {
    std::vector<WriterFrame> frames;
    for (int i = 0; i < frame_count; ++i) {
        WriterFrame frame{Bytes(64'000, 1), Bytes(768, 0)};
        std::array<uint8_t, 3> colour = colour_of(first + i);
        std::copy(colour.begin(), colour.end(), frame.palette.begin() + 3);
        frames.push_back(frame);
    }
    return encode_fli(frames, speed);
}

// The frame at the window's centre; -1 for none (the black before frame 1).
int frame_at_centre(const std::string& window) {
    std::array<int, 2> size = window_size(window);
    std::array<int, 3> seen = window_pixel(window, size[0] / 2, size[1] / 2);
    for (int i = 0; i < colour_count; ++i) {
        std::array<uint8_t, 3> colour = colour_of(i);
        if (seen == std::array<int, 3>{widened(colour[0]), widened(colour[1]), widened(colour[2])}) return i;
    }
    return -1;
}

// Frames seen over the time, each change recorded once.
std::vector<int> frames_seen(const std::string& window, double seconds) {
    std::vector<int> seen;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        int frame = frame_at_centre(window);
        if (frame != -1 && (seen.empty() || seen.back() != frame)) seen.push_back(frame);
    }
    return seen;
}

// More than one loop's worth of frames, each the one after the frame before.
void expect_seamless_loops(const std::vector<int>& seen, const std::string& what) {
    EXPECT_GT(seen.size(), size_t(frame_count + 2)) << what;
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], (seen[i - 1] + 1) % frame_count) << what << ": frame " << seen[i - 1] << " then " << seen[i];
}

class DesktopTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (scripts/test starts one)";
    }
    void TearDown() override {
        kill_process(player);
        if (writer.joinable()) writer.join();
    }
    std::string fifo() {
        std::string path = temporary_directory() + "/stream.fli";
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path;
    }
    // Opens the FIFO for writing after the delay and writes the bytes into it.
    void write_later(const std::string& path, const Bytes& bytes, double delay) {
        writer = std::thread([path, bytes, delay] {
            pause_for(delay);
            int fd = open(path.c_str(), O_WRONLY);
            for (size_t put = 0; fd >= 0 && put < bytes.size();) {
                ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
                if (n <= 0) break;
                put += size_t(n);
            }
            if (fd >= 0) close(fd);
        });
    }
    Process player;
    std::thread writer;
};

TEST_F(DesktopTest, AnimationsThroughPipesLoopWithoutASeamAndEscEndsThem) {
    std::string file = write_temporary_file("piped.fli", coloured_animation(20));
    command_output("gzip -c " + file + " > " + file + ".gz");
    struct Case {
        const char* what;
        std::string shell;
    };
    for (const Case& c : {Case{"standard input from a pipe", "exec " + tavrin + " /dev/stdin < <(cat " + file + ")"},
                          Case{"a process substitution", "exec " + tavrin + " <(gzip -dc " + file + ".gz)"}}) {
        player = start_process("/bin/bash", {"-c", c.shell});
        std::string window = wait_for_window("Tavrin", false, 5);
        ASSERT_NE(window, "") << c.what << ": no window appeared";
        expect_seamless_loops(frames_seen(window, 4), c.what);
        press_key(window, "Escape");
        EXPECT_EQ(wait_for_exit(player, 3), 0) << c.what;
        EXPECT_EQ(process_output(player), "") << c.what;
        kill_process(player);
    }
}

// As the shell hands them over, a pipe on standard input and a process substitution, each first in
// a list of two, play on every pass: read again from their kept bytes.
TEST_F(DesktopTest, PipesInAListOfTwoPlayOnEveryPass) {
    std::string first = write_temporary_file("first.fli", coloured_animation(14));
    std::string second = write_temporary_file("second.fli", coloured_animation(14, frame_count));
    struct Case {
        const char* what;
        std::string shell;
    };
    for (const Case& c : {Case{"standard input from a pipe", "cat " + first + " | exec " + tavrin + " /dev/stdin " + second},
                          Case{"a process substitution", "exec " + tavrin + " <(cat " + first + ") " + second}}) {
        player = start_process("/bin/bash", {"-c", c.shell});
        std::string window = wait_for_window("Tavrin", false, 5);
        ASSERT_NE(window, "") << c.what << ": no window appeared";
        // Of each file, played once a pass, frame 1 shows for one refresh only: frames 2 to 4 of
        // the first, then of the second, three passes and more. A pass takes 1.6 s.
        std::vector<int> seen = frames_seen(window, 6);
        std::erase_if(seen, [](int frame) { return frame % frame_count == 0; });
        EXPECT_GE(seen.size(), size_t(3 * 6)) << c.what;
        for (size_t i = 1; i < seen.size(); ++i) {
            int expected = seen[i - 1] % frame_count == frame_count - 1 ? (seen[i - 1] + 2) % colour_count : seen[i - 1] + 1;
            EXPECT_EQ(seen[i], expected) << c.what << ": frame " << seen[i - 1] << " then " << seen[i];
        }
        int status = wait_for_exit(player, 0.1);
        ASSERT_EQ(status, -1) << c.what << ": it ended with status " << status << ", printing " << process_output(player);
        press_key(window, "Escape");
        EXPECT_EQ(wait_for_exit(player, 3), 0) << c.what;
        EXPECT_EQ(process_output(player), "") << c.what;
        kill_process(player);
    }
}

TEST_F(DesktopTest, AFifoThatNobodyWritesLeavesAWindowThatEscAndItsCloseButtonEnd) {
    for (bool close_button : {false, true}) {
        std::string path = temporary_directory() + (close_button ? "/closed.fli" : "/escaped.fli");
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        player = start_process(tavrin, {path});
        std::string window = wait_for_window("Tavrin", false, 5);
        ASSERT_NE(window, "") << "no window appeared";
        EXPECT_EQ(wait_for_exit(player, 0.5), -1) << "it did not wait for the FIFO";
        if (close_button)
            close_window(window);
        else
            press_key(window, "Escape");
        EXPECT_EQ(wait_for_exit(player, 3), 0) << (close_button ? "close button" : "Esc");
        EXPECT_EQ(process_output(player), "");
        kill_process(player);
    }
}

TEST_F(DesktopTest, AFifoWhoseWriterComesLatePlaysOnceItComes) {
    std::string path = fifo();
    player = start_process(tavrin, {path});
    std::string window = wait_for_window("Tavrin", false, 5);
    ASSERT_NE(window, "") << "no window appeared";
    write_later(path, coloured_animation(20), 1);
    EXPECT_EQ(frame_at_centre(window), -1);  // black while it waits
    expect_seamless_loops(frames_seen(window, 5), "late writer");
    press_key(window, "Escape");
    EXPECT_EQ(wait_for_exit(player, 3), 0);
}

TEST_F(DesktopTest, StartedFromTheDesktopEntryAFatalMessageShowsInABoxBeforeTheEnd) {
    std::string short_file = write_temporary_file("short.fli", Bytes(100, 'x'));
    std::string message = "Couldn't read all of " + short_file + "\n\n";
    player = start_process(tavrin, {desktop_entry_option, short_file});
    std::string box = wait_for_window("Tavrin", true, 5);
    ASSERT_NE(box, "") << "no message box; status " << wait_for_exit(player, 0.1) << ", " << process_errors(player);
    EXPECT_EQ(transient_for(box), "");  // the player's window has closed
    EXPECT_EQ(wait_for_exit(player, 0.5), -1) << "it ended with the box up";
    press_key(box, "Return");
    EXPECT_EQ(wait_for_exit(player, 3), 255);
    EXPECT_EQ(process_output(player), message);
    kill_process(player);

    player = start_process(tavrin, {short_file});  // from a terminal or a script: no box
    EXPECT_EQ(wait_for_exit(player, 3), 255);
    EXPECT_EQ(process_output(player), message);
}

TEST_F(DesktopTest, ABoxWhilePlayingBelongsToTheWindowAndEachLineShowsOnce) {
    std::string good = write_temporary_file("good.fli", coloured_animation(5));
    std::string missing = temporary_directory() + "/missing.fli";
    player = start_process(tavrin, {desktop_entry_option, missing, good});
    std::string box = wait_for_window("Tavrin", true, 5);
    ASSERT_NE(box, "") << "no message box; status " << wait_for_exit(player, 0.1) << ", " << process_errors(player);
    std::string window = wait_for_window("Tavrin", false, 1);
    ASSERT_NE(window, "");
    EXPECT_EQ(transient_for(box), window);
    press_key(box, "Return");
    // Each pass of about a third of a second says "Couldn't find" again; no box comes back.
    EXPECT_EQ(wait_for_window("Tavrin", true, 2), "");
    EXPECT_GT(frames_seen(window, 1).size(), 2u);
    press_key(window, "Escape");
    EXPECT_EQ(wait_for_exit(player, 3), 0);
    std::string output = process_output(player);
    EXPECT_EQ(output.rfind("Couldn't find " + missing + "\n", 0), 0u) << output;
    EXPECT_GT(output.size(), 4 * ("Couldn't find " + missing + "\n").size()) << output;
}

}  // namespace
