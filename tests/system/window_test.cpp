// build/tavrin in a real window on an X server: screenshots compared pixel for pixel with the
// pictures the FLI writer was given, at the display's depth, and keys pressed, signals sent and
// windows closed as a person or a desktop would. The suite runs on a bare X server, under a
// window manager and on a 16-bit display; a few cases start X servers of their own.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <set>
#include <thread>

#include "tests/support/colour_levels.h"
#include "tests/support/process.h"
#include "tests/support/scaled_picture.h"
#include "tests/support/test_machine.h"
#include "tests/support/test_pictures.h"
#include "tests/support/window_dump.h"

namespace {

const std::string tavrin = TAVRIN_BINARY;
const std::string key_probe = KEY_PROBE_BINARY;

void pause_for(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// The first whole number after label in text; fallback when there is none.
int number_after(const std::string& text, const std::string& label, int fallback = -1) {
    size_t at = text.find(label);
    if (at == std::string::npos) return fallback;
    return std::atoi(text.c_str() + at + label.size());
}

// An X server of a test's own, for what the suite's shared one must not meet: another depth, or
// being killed.
struct OwnXServer {
    int pid = -1;
    std::string display;
};

OwnXServer start_own_x_server(const std::string& screen) {
    OwnXServer server;
    std::string display_file = temporary_directory() + "/display";
    std::string pid = command_output("rm -f " + display_file + "; Xvfb -displayfd 3 -screen 0 " + screen +
                                     " -nolisten tcp 3>" + display_file + " >/dev/null 2>&1 & echo $!");
    server.pid = std::atoi(pid.c_str());
    for (int i = 0; i < 200 && server.display.empty(); ++i, pause_for(0.025)) {
        std::string number = command_output("cat " + display_file + " 2>/dev/null");
        if (!number.empty() && number.back() == '\n') server.display = ":" + number.substr(0, number.size() - 1);
    }
    return server;
}

void stop_own_x_server(OwnXServer& server) {
    if (server.pid <= 0) return;
    kill(server.pid, SIGTERM);
    command_output("for i in $(seq 100); do kill -0 " + std::to_string(server.pid) + " 2>/dev/null || break; sleep 0.02; done");
    server.pid = -1;
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (scripts/test starts one)";
    }
    void TearDown() override {
        kill_process(player);
        stop_own_x_server(own_server);
    }

    void play(const std::vector<std::string>& files) {
        std::vector<std::string> environment;
        if (!own_server.display.empty()) environment.push_back("DISPLAY=" + own_server.display);
        player = start_process(tavrin, files, environment);
    }

    // Runs the X client command on the display the player uses.
    std::string x_command(const std::string& command) {
        if (own_server.display.empty()) return command_output(command);
        return command_output("DISPLAY=" + own_server.display + " " + command);
    }

    // The player's window, once it is on the screen; empty, with a failure that says what the
    // player did instead, when none appears. Tests stop there: without a window, geometry and
    // screenshots have nothing to measure.
    std::string wait_for_window() {
        for (int i = 0; i < 100; ++i) {
            std::string id = x_command("xdotool search --name '^Tavrin$' 2>/dev/null | head -n 1");
            if (!id.empty()) return id.substr(0, id.find('\n'));
            pause_for(0.05);
        }
        int status = wait_for_exit(player, 0.1);
        ADD_FAILURE() << "the player opened no window named Tavrin in 5 s; "
                      << (status == -1 ? "it is still running" : "it ended with status " + std::to_string(status))
                      << "\nstandard output: " << process_output(player) << "\nstandard error: " << process_errors(player);
        return "";
    }

    Geometry geometry(const std::string& window) {
        Geometry g;
        if (window.empty()) return g;
        std::string shell = x_command("xdotool getwindowgeometry --shell " + window);
        std::sscanf(shell.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &g.x, &g.y, &g.width, &g.height);
        return g;
    }

    // Its size is the dump's own: a separate question could meet another size.
    Screenshot screenshot(const std::string& window) {
        Screenshot shot;
        if (window.empty()) return shot;  // xwd would wait for a click
        read_window_dump(x_command("xwd -silent -nobdrs -id " + window + " 2>/dev/null"), shot);
        return shot;
    }

    void press(const std::string& window, const std::string& key) {
        x_command("xdotool windowfocus --sync " + window + " key " + key + " 2>&1");
    }

    bool window_manager_running() {
        return x_command("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
    }

    // The window and everything a window manager put around it: its top-level ancestor.
    Geometry outer_geometry(std::string window) {
        for (int depth = 0; depth < 10; ++depth) {
            std::string tree = x_command("xwininfo -tree -id " + window);
            size_t root_at = tree.find("Root window id: "), parent_at = tree.find("Parent window id: ");
            if (root_at == std::string::npos || parent_at == std::string::npos) break;
            std::string root = tree.substr(root_at + 16, tree.find(' ', root_at + 16) - root_at - 16);
            std::string parent = tree.substr(parent_at + 18, tree.find(' ', parent_at + 18) - parent_at - 18);
            if (parent == root) break;
            window = parent;
        }
        std::string info = x_command("xwininfo -id " + window);
        int border = number_after(info, "Border width:", 0);
        return {number_after(info, "Absolute upper-left X:") - border, number_after(info, "Absolute upper-left Y:") - border,
                number_after(info, "Width:") + 2 * border, number_after(info, "Height:") + 2 * border};
    }

    // Where windows may go: the window manager's work area, else the whole screen.
    Geometry usable_desktop() {
        Geometry area;
        std::string work_area = x_command("xprop -root _NET_WORKAREA 2>/dev/null");
        if (std::sscanf(work_area.c_str(), "_NET_WORKAREA(CARDINAL) = %d, %d, %d, %d", &area.x, &area.y, &area.width,
                        &area.height) == 4)
            return area;
        std::string root = x_command("xwininfo -root");
        return {0, 0, number_after(root, "Width:"), number_after(root, "Height:")};
    }

    Process player;
    OwnXServer own_server;
};

// With 8 bits or more the DAC's value widened to 8 bits, in the top bits; with fewer, the level
// nearest to it.
bool shows_dac_value(int level, uint8_t dac_value, int bits) {
    if (bits >= 8) return level >> (bits - 8) == widened(dac_value);
    return level == nearest_level(dac_value, bits);
}

// Pixels of the frame that the screenshot does not show as they should be, sampled at the
// centre of each of the 64,000 pixels within the 4:3 picture letterboxed in the window.
int mismatches(const Screenshot& shot, const WriterFrame& frame) {
    int width = shot.window.width, height = shot.window.height;
    if (width <= 0 || height <= 0 || shot.pixels.size() != size_t(width) * height) return 3 * 64'000;
    Geometry box = letterbox_of(shot.window);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            int wx = box.x + (2 * x + 1) * box.width / 640, wy = box.y + (2 * y + 1) * box.height / 400;
            size_t seen = size_t(wy) * width + wx;
            const uint8_t* dac = &frame.palette[frame.pixels[size_t(y * 320 + x)] * 3];
            for (int c = 0; c < 3; ++c)
                wrong += shows_dac_value(channel_level(shot, seen, c), dac[c], channel_bits(shot, c)) ? 0 : 1;
        }
    return wrong;
}

int frame_shown(const Screenshot& shot, const std::vector<WriterFrame>& frames) {
    for (size_t i = 0; i < frames.size(); ++i)
        if (mismatches(shot, frames[i]) == 0) return int(i);
    return -1;
}

WriterFrame checkerboard() {
    WriterFrame frame{Bytes(64'000), Bytes(768)};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) frame.pixels[size_t(y * 320 + x)] = uint8_t((x + y) & 1);
    frame.palette[3] = frame.palette[4] = frame.palette[5] = 63;
    return frame;
}

// One channel of the picture letterboxed in the screenshot.
ChannelImage letterbox_channel(const Screenshot& shot, int channel) {
    Geometry box = letterbox_of(shot.window);
    ChannelImage image{box.width, box.height, {}};
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x)
            image.values.push_back(uint8_t(channel_level(shot, size_t(y) * size_t(shot.window.width) + size_t(x), channel)));
    return image;
}

std::vector<uint8_t> source_channel(const WriterFrame& frame, int channel) {
    std::vector<uint8_t> values;
    for (uint8_t index : frame.pixels) values.push_back(widened(frame.palette[index * 3 + size_t(channel)]));
    return values;
}

int lit_outside_letterbox(const Screenshot& shot) {
    Geometry box = letterbox_of(shot.window);
    int lit = 0;
    for (int y = 0; y < shot.window.height; ++y)
        for (int x = 0; x < shot.window.width; ++x) {
            bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
            uint32_t colour = shot.pixels[size_t(y) * size_t(shot.window.width) + size_t(x)];
            lit += !inside && (colour & (shot.masks[0] | shot.masks[1] | shot.masks[2])) ? 1 : 0;
        }
    return lit;
}


TEST_F(WindowTest, ShowsEachPixelAtFourToThreeInTheWritersColoursAndKeepsTheShapeWhenResized) {
    std::vector<WriterFrame> frames = test_pictures(2, 0);
    play({write_temporary_file("still.fli", encode_fli(frames, 3000))});
    std::string window = wait_for_window();
    ASSERT_FALSE(window.empty());
    Geometry g = geometry(window);
    EXPECT_EQ(g.width * 3, g.height * 4) << g.width << "x" << g.height;
    int seen = -1;
    for (int i = 0; i < 60 && seen != 1; ++i, pause_for(0.05)) seen = frame_shown(screenshot(window), frames);
    EXPECT_EQ(seen, 1);  // frame 2 is held; frame 1 only flashed
    EXPECT_EQ(mismatches(screenshot(window), frames[1]), 0);

    // Source pixels over 2 window pixels wide and tall: each centre lies in a window pixel wholly
    // inside its source pixel, which shows the source colour exactly.
    command_output("xdotool windowsize --sync " + window + " 1000 500");
    int after_resize = -1;
    for (int i = 0; i < 60 && after_resize != 1; ++i, pause_for(0.05)) after_resize = frame_shown(screenshot(window), frames);
    EXPECT_EQ(after_resize, 1);
    Screenshot shot = screenshot(window);
    ASSERT_EQ(shot.window.width, 1000);
    ASSERT_FALSE(shot.pixels.empty());
    EXPECT_EQ(shot.pixels[0] & (shot.masks[0] | shot.masks[1] | shot.masks[2]), 0u);  // the letterbox
}

// Until a file sets colours, the window shows the palette the BIOS loaded with mode 13h.
TEST_F(WindowTest, AFileWhoseFirstFrameSetsNoColourShowsTheBiosPalette) {
    play({write_temporary_file("bios.fli", bios_palette_file())});
    std::string window = wait_for_window();
    ASSERT_FALSE(window.empty());
    WriterFrame expected = bios_palette_picture();
    int wrong = -1;
    for (int i = 0; i < 60 && wrong != 0; ++i, pause_for(0.05)) wrong = mismatches(screenshot(window), expected);
    EXPECT_EQ(wrong, 0);
}

TEST_F(WindowTest, OneFileLoopsWithoutASeam) {
    std::vector<WriterFrame> frames = test_pictures(4, 3);
    // Half a second a frame: a screenshot of a large window read by a sanitizer build must still
    // catch every frame.
    play({write_temporary_file("loop.fli", encode_fli(frames, 35))});
    std::string window = wait_for_window();
    ASSERT_FALSE(window.empty());
    int first = -1;  // the window is black until frame 1 is presented
    for (int i = 0; i < 60 && first == -1; ++i, pause_for(0.05)) first = frame_shown(screenshot(window), frames);
    std::vector<int> seen{first};
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(7);
    while (std::chrono::steady_clock::now() < until) {
        int frame = frame_shown(screenshot(window), frames);
        ASSERT_NE(frame, -1) << "a picture that is none of the frames";
        if (seen.empty() || seen.back() != frame) seen.push_back(frame);
    }
    ASSERT_GT(seen.size(), 8u);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], (seen[i - 1] + 1) % 4) << "frame " << seen[i - 1] << " then " << seen[i];
}

// Keys act before the next frame record is read: within one hold of a second.
TEST_F(WindowTest, SpaceGoesOnToTheNextFileAndEscEndsWithStatusZero) {
    std::vector<WriterFrame> first = test_pictures(8, 0), second = test_pictures(8, 2);
    play({write_temporary_file("a.fli", encode_fli(first, 70)), write_temporary_file("b.fli", encode_fli(second, 70))});
    std::string window = wait_for_window();
    ASSERT_FALSE(window.empty());
    int seen = -1;
    for (int i = 0; i < 60 && seen != 1; ++i, pause_for(0.05)) seen = frame_shown(screenshot(window), first);
    ASSERT_EQ(seen, 1);
    press(window, "space");
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    int next = -1;
    while (next != 1 && std::chrono::steady_clock::now() < until) {
        Screenshot shot = screenshot(window);
        EXPECT_NE(frame_shown(shot, first), 2) << "the first file went on after space";
        next = frame_shown(shot, second);
    }
    EXPECT_EQ(next, 1);
    press(window, "Escape");
    EXPECT_EQ(wait_for_exit(player, 2.5), 0);
    EXPECT_EQ(process_output(player), "");
}

// Keys pressed in the window as a person presses them, read by a program that asks the BIOS for
// them as the player does: each gives the code a PC's BIOS gives, modifiers and locks included;
// Alt with the keypad's digits composes a character; what the player's BIOS calls do not report
// (Alt+Esc, F12) gives nothing.
TEST_F(WindowTest, KeysPressedInTheWindowGiveTheCodesAPcsBiosGives) {
    player = start_process(key_probe, {});
    std::string window = wait_for_window();
    ASSERT_FALSE(window.empty());
    struct Press {
        const char* xdotool;  // what xdotool does, focused on the window
        const char* code;     // as the program prints it; "" for none
    };
    const Press presses[] = {
        {"key ctrl+bracketleft", "1A1B"},
        {"key shift+Tab", "0F00"},
        {"key ctrl+Return", "1C0A"},
        {"key alt+a", "1E00"},
        {"key F1", "3B00"},
        {"key KP_Up", "4800"},
        {"key Num_Lock KP_Up Num_Lock", "4838"},
        {"key alt+Escape", ""},
        {"key F12", ""},
        {"key shift+a", "1E41"},
        {"key Caps_Lock a Caps_Lock", "1E41"},
        {"keydown Alt_L key KP_Right KP_Begin keyup Alt_L", "0041"},  // keypad 6 and 5
        {"key space", "3920"},
    };
    std::string expected;
    for (const Press& p : presses) {
        x_command("xdotool windowfocus --sync " + window + " " + p.xdotool);
        if (*p.code) expected += std::string(p.code) + "\n";
    }
    press(window, "Escape");
    EXPECT_EQ(wait_for_exit(player, 5), 0);
    EXPECT_EQ(process_output(player), expected + "011B\n");
}

// Alt+Esc is not Esc: the player plays on, and Esc then ends it.
TEST_F(WindowTest, AltEscLeavesThePlayerPlaying) {
    std::vector<WriterFrame> frames = test_pictures(2, 9);
    play({write_temporary_file("two.fli", encode_fli(frames, 35))});
    std::string window = wait_for_window();
    ASSERT_FALSE(window.empty());
    press(window, "alt+Escape");
    std::set<int> seen;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!(seen.count(0) && seen.count(1)) && std::chrono::steady_clock::now() < until)
        seen.insert(frame_shown(screenshot(window), frames));
    EXPECT_TRUE(seen.count(0) && seen.count(1)) << "it stopped playing";
    ASSERT_EQ(wait_for_exit(player, 0.1), -1) << "Alt+Esc ended it";
    press(window, "Escape");
    EXPECT_EQ(wait_for_exit(player, 3), 0);
    EXPECT_EQ(process_output(player), "");
}

TEST_F(WindowTest, OneGoodFileAndSixMissingPlayOnceAndEnd) {
    std::string good = write_temporary_file("good.fli", encode_fli(test_pictures(3, 1), 5));
    std::vector<std::string> files{good};
    std::string expected;
    for (int i = 1; i <= 6; ++i) {
        files.push_back(temporary_directory() + "/missing" + std::to_string(i) + ".fli");
        expected += "Couldn't find " + files.back() + "\n";
    }
    play(files);
    EXPECT_EQ(wait_for_exit(player, 10), 0);
    EXPECT_EQ(process_output(player), expected);
}

// Each frame of a still file holds for 43 s: what the window shows is frame 2 (index 1).
class HeldPictureTest : public WindowTest {
protected:
    void TearDown() override {
        kill_process(panel);
        WindowTest::TearDown();
    }

    std::string play_held_picture(int pattern, const std::vector<std::string>& files_before = {}) {
        held = test_pictures(2, pattern);
        std::vector<std::string> files = files_before;
        files.push_back(write_temporary_file("held.fli", encode_fli(held, 3000)));
        play(files);
        return wait_for_window();
    }

    // The held picture whole, in the colours the display can hold, within the time.
    bool shows_held_picture(const std::string& window, double seconds = 3) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            last_mismatches = mismatches(screenshot(window), held[1]);
            if (last_mismatches == 0) return true;
            pause_for(0.05);
        } while (std::chrono::steady_clock::now() < until);
        ADD_FAILURE() << last_mismatches << " channel values of the held picture wrong";
        return false;
    }

    std::vector<WriterFrame> held;
    int last_mismatches = 0;
    Process panel;  // a desktop's panel, where a test needs one
};

// A panel takes the top 60 and left 90 pixels from the desktop (where a window manager runs to
// say so); the window goes in what is left.
TEST_F(HeldPictureTest, TheWholeWindowWithItsFrameFitsTheUsableDesktopAndIsCentredOnIt) {
    if (window_manager_running()) {
        panel = start_process("/usr/bin/xlogo", {"-geometry", "20x10+0+0"});
        std::string id;
        for (int i = 0; i < 100 && id.empty(); ++i, pause_for(0.05))
            id = x_command("xdotool search --class xlogo 2>/dev/null | head -n 1");
        ASSERT_FALSE(id.empty()) << "no panel";
        x_command("xprop -id " + id.substr(0, id.find('\n')) + " -f _NET_WM_STRUT 32c -set _NET_WM_STRUT 90,0,60,0");
        for (int i = 0; i < 100 && usable_desktop().y != 60; ++i) pause_for(0.05);
        ASSERT_EQ(usable_desktop().x, 90);
    }
    std::string window = play_held_picture(1);
    EXPECT_TRUE(shows_held_picture(window));
    Geometry desktop = usable_desktop(), outer = outer_geometry(window), inner = geometry(window);
    kill_process(panel);
    int left = outer.x - desktop.x, right = desktop.x + desktop.width - (outer.x + outer.width);
    int top = outer.y - desktop.y, bottom = desktop.y + desktop.height - (outer.y + outer.height);
    EXPECT_GE(std::min({left, right, top, bottom}), 0) << "outside the usable desktop";
    EXPECT_LE(std::abs(left - right), 1) << "left " << left << ", right " << right;
    EXPECT_LE(std::abs(top - bottom), 1) << "top " << top << ", bottom " << bottom;
    EXPECT_EQ(inner.width * 3, inner.height * 4) << inner.width << "x" << inner.height;
    EXPECT_TRUE(left + right < 8 || top + bottom < 6) << "a larger window would fit";  // one step of 4:3 more
}

struct ToggleKeys {
    const char* first;
    const char* second;
};

class FullScreenTest : public HeldPictureTest, public testing::WithParamInterface<ToggleKeys> {};

// Under a window manager the request is honoured and the window covers the screen; on a bare X
// server it is not and the window keeps its size. Either way the picture fits what there is.
TEST_P(FullScreenTest, ToggledTwiceThePictureStaysWholeAndLetterboxed) {
    std::string window = play_held_picture(2);
    ASSERT_TRUE(shows_held_picture(window));
    Geometry windowed = geometry(window);
    std::string root = x_command("xwininfo -root");
    Geometry screen{0, 0, number_after(root, "Width:"), number_after(root, "Height:")};
    bool honoured = window_manager_running();

    press(window, GetParam().first);
    pause_for(0.5);
    EXPECT_TRUE(shows_held_picture(window)) << "full screen";
    Geometry full = geometry(window);
    if (honoured) {
        EXPECT_EQ(std::make_pair(full.width, full.height), std::make_pair(screen.width, screen.height));
    }

    press(window, GetParam().second);
    pause_for(0.5);
    EXPECT_TRUE(shows_held_picture(window)) << "windowed again";
    Geometry back = geometry(window);
    EXPECT_EQ(std::make_pair(back.width, back.height), std::make_pair(windowed.width, windowed.height));
    EXPECT_EQ(process_output(player), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, FullScreenTest,
                         testing::Values(ToggleKeys{"F11", "F11"}, ToggleKeys{"alt+Return", "F11"},
                                         ToggleKeys{"alt+KP_Enter", "alt+KP_Enter"}),
                         [](const testing::TestParamInfo<ToggleKeys>& keys) {
                             std::string name = std::string(keys.param.first) + "_then_" + keys.param.second;
                             std::replace(name.begin(), name.end(), '+', '_');
                             return name;
                         });

class SignalTest : public HeldPictureTest, public testing::WithParamInterface<int> {};

// Standard output is a file, so the message waits in the buffer until the end.
TEST_P(SignalTest, EndsAtOnceWithWhatWasPrintedWrittenOutAndThenBySignal) {
    std::string missing = temporary_directory() + "/missing.fli";
    std::string window = play_held_picture(3, {missing});
    ASSERT_TRUE(shows_held_picture(window));
    kill(player.pid, GetParam());
    EXPECT_EQ(wait_for_exit(player, 1), 128 + GetParam());
    EXPECT_EQ(process_output(player), "Couldn't find " + missing + "\n");
    EXPECT_EQ(process_errors(player), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, testing::Values(SIGINT, SIGTERM, SIGHUP));

struct IgnoringParent {
    const char* what;
    const char* shell;  // starts $0 on $1 in the background and prints its pid
};

class IgnoredSignalTest : public WindowTest, public testing::WithParamInterface<IgnoringParent> {
protected:
    void TearDown() override {
        if (background > 0) kill(background, SIGKILL);  // a player of this test that failed to end
        WindowTest::TearDown();
    }
    pid_t background = 0;
};

// Started with HUP and INT ignored, as nohup and a shell's background job start it, the player
// keeps them ignored: it plays on, and Esc still ends it with status 0. Half a second a frame,
// so that the frames are seen to change and Esc is looked at soon.
TEST_P(IgnoredSignalTest, SignalsIgnoredWhenItStartedStayIgnoredAndEscStillEndsIt) {
    std::vector<WriterFrame> frames = test_pictures(2, 8);
    std::string file = write_temporary_file("two.fli", encode_fli(frames, 35));
    player = start_process("/bin/bash", {"-c", GetParam().shell, tavrin, file});
    std::string window = wait_for_window();
    ASSERT_FALSE(window.empty());
    background = std::atoi(process_output(player).c_str());
    ASSERT_GT(background, 0);
    kill(background, SIGHUP);
    kill(background, SIGINT);
    std::set<int> seen;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!(seen.count(0) && seen.count(1)) && std::chrono::steady_clock::now() < until)
        seen.insert(frame_shown(screenshot(window), frames));
    EXPECT_TRUE(seen.count(0) && seen.count(1)) << "it stopped playing";
    EXPECT_EQ(wait_for_exit(player, 0.1), -1) << "it ended on a signal it was started ignoring";
    press(window, "Escape");
    EXPECT_EQ(wait_for_exit(player, 3), 0);
    if (player.pid < 0) background = 0;
}

INSTANTIATE_TEST_SUITE_P(Parents, IgnoredSignalTest,
                         testing::Values(IgnoringParent{"trap", "trap '' HUP INT; \"$0\" \"$1\" & echo $!; wait $!"},
                                         IgnoringParent{"nohup", "nohup \"$0\" \"$1\" & echo $!; wait $!"}),
                         [](const testing::TestParamInfo<IgnoringParent>& parent) { return std::string(parent.param.what); });

// Closing needs a window manager to carry the request to the window.
TEST_F(HeldPictureTest, ClosingTheWindowEndsAtOnceWithStatusZeroAndWhatWasPrintedWrittenOut) {
    if (!window_manager_running()) GTEST_SKIP() << "no window manager to close the window";
    std::string missing = temporary_directory() + "/missing.fli";
    std::string window = play_held_picture(4, {missing});
    ASSERT_TRUE(shows_held_picture(window));
    x_command("wmctrl -c Tavrin");
    EXPECT_EQ(wait_for_exit(player, 1), 0);
    EXPECT_EQ(process_output(player), "Couldn't find " + missing + "\n");
    EXPECT_EQ(process_errors(player), "");
}

struct OutsideEnd {
    const char* xdotool_command;
    const char* line;  // on standard error
};

class OutsideEndTest : public HeldPictureTest, public testing::WithParamInterface<OutsideEnd> {};

// xdotool windowkill cuts the window's connection, as xkill does; windowclose destroys the
// window and leaves the connection.
TEST_P(OutsideEndTest, EndsAtOnceWithOneLineOnStandardErrorAndWhatWasPrintedWrittenOut) {
    std::string missing = temporary_directory() + "/missing.fli";
    std::string window = play_held_picture(5, {missing});
    ASSERT_TRUE(shows_held_picture(window));
    x_command(std::string("xdotool ") + GetParam().xdotool_command + " " + window);
    EXPECT_EQ(wait_for_exit(player, 1), 1);
    EXPECT_EQ(process_output(player), "Couldn't find " + missing + "\n");
    EXPECT_EQ(process_errors(player), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, OutsideEndTest,
    testing::Values(OutsideEnd{"windowkill", "tavrin: display lost: the connection to the X server was lost\n"},
                    OutsideEnd{"windowclose", "tavrin: display lost: the window was destroyed from outside\n"}),
    [](const testing::TestParamInfo<OutsideEnd>& end) { return std::string(end.param.xdotool_command); });

TEST_F(HeldPictureTest, TheXServerKilledEndsItAtOnceWithOneLineOnStandardError) {
    own_server = start_own_x_server("640x480x24");
    ASSERT_FALSE(own_server.display.empty()) << "no X server of the test's own";
    std::string missing = temporary_directory() + "/missing.fli";
    std::string window = play_held_picture(6, {missing});
    ASSERT_TRUE(shows_held_picture(window));
    kill(own_server.pid, SIGKILL);
    EXPECT_EQ(wait_for_exit(player, 1), 1);
    EXPECT_EQ(process_output(player), "Couldn't find " + missing + "\n");
    EXPECT_EQ(process_errors(player), "tavrin: display lost: the connection to the X server was lost\n");
}

class DepthTest : public HeldPictureTest, public testing::WithParamInterface<int> {};

// SDL hands over 15-bit (5-5-5), 16-bit (5-6-5) and 32-bit pixels for depths 15, 16 and 24.
TEST_P(DepthTest, ShowsThePictureInTheNearestColoursTheDisplayHolds) {
    own_server = start_own_x_server("640x480x" + std::to_string(GetParam()));
    ASSERT_FALSE(own_server.display.empty()) << "Xvfb offers no depth " << GetParam();
    std::string window = play_held_picture(7);
    EXPECT_TRUE(shows_held_picture(window));
    EXPECT_EQ(process_errors(player), "");
}

INSTANTIATE_TEST_SUITE_P(Depths, DepthTest, testing::Values(15, 16, 24));

class UndrawableDepthTest : public HeldPictureTest, public testing::WithParamInterface<int> {};

// SDL 2 gives no window surface on 8-bit (colour-mapped) or 30-bit X displays.
TEST_P(UndrawableDepthTest, SaysSoInOneLineAndCannotHaveTheScreen) {
    own_server = start_own_x_server("640x480x" + std::to_string(GetParam()));
    ASSERT_FALSE(own_server.display.empty()) << "Xvfb offers no depth " << GetParam();
    play({write_temporary_file("good.fli", encode_fli(test_pictures(2, 1), 5))});
    EXPECT_EQ(wait_for_exit(player, 10), 1);
    EXPECT_EQ(process_output(player), "Couldn't get a 320x200 256 color VGA screen\n");
    std::string errors = process_errors(player);
    EXPECT_EQ(errors.rfind("tavrin: cannot draw in the window: ", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

INSTANTIATE_TEST_SUITE_P(Depths, UndrawableDepthTest, testing::Values(8, 30));

// Checks each of the two pictures as the window shows it now, once a screenshot shows it whole.
// The areas are read from 8-bit channels; at fewer bits a mix is rounded to the display's levels,
// and the pixel-centre tests above cover those displays.
class ScaledWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (number_after(x_command("xwininfo -root"), "Depth:") < 24) GTEST_SKIP() << "fewer than 8 bits a channel";
    }
    void check_pictures(const std::string& window, const std::string& when) {
        SCOPED_TRACE(when);
        for (size_t i = 0; i < frames.size(); ++i) {
            Screenshot shot = screenshot(window);
            for (int tries = 0; tries < 100 && mismatches(shot, frames[i]) != 0; ++tries, pause_for(0.05))
                shot = screenshot(window);
            ASSERT_EQ(mismatches(shot, frames[i]), 0) << "picture " << i << " not seen";
            Geometry box = letterbox_of(shot.window);
            std::cout << when << ": picture " << i << " in " << box.width << "x" << box.height << " of "
                      << shot.window.width << "x" << shot.window.height << "\n";
            EXPECT_EQ(lit_outside_letterbox(shot), 0);
            for (int channel = 0; channel < 3; ++channel) {
                ChannelImage image = letterbox_channel(shot, channel);
                if (i == 0) {
                    EXPECT_EQ(uneven_checkerboard(image), "") << "channel " << channel;
                }
                EXPECT_EQ(unfaithful_pixels(image, source_channel(frames[i], channel)), "") << "channel " << channel;
            }
        }
    }
    // Alternately held for a second each: the checkerboard, then pictures of many colours.
    std::vector<WriterFrame> frames{checkerboard(), test_pictures(1, 2)[0]};
};

// The X server's screen size decides the first window: a whole multiple of 320 x 200 on a
// 1600 x 1200 screen, not on 1280 x 1024 (1280 x 960) nor under a window manager's decorations.
TEST_F(ScaledWindowTest, EverySourcePixelCoversTheSameAreaAndOnlyBoundariesMixInTheFirstWindowAndResized) {
    play({write_temporary_file("scaled.fli", encode_fli(frames, 70))});
    std::string window = wait_for_window();
    check_pictures(window, "first window");
    command_output("xdotool windowsize --sync " + window + " 1000 700");
    check_pictures(window, "resized");
}

TEST_F(ScaledWindowTest, EverySourcePixelCoversTheSameAreaAndOnlyBoundariesMixInFullScreen) {
    if (command_output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") == std::string::npos)
        GTEST_SKIP() << "full screen is granted by a window manager, and this X server has none";
    play({write_temporary_file("scaled.fli", encode_fli(frames, 70))});
    std::string window = wait_for_window();
    Geometry screen;
    std::sscanf(command_output("xdotool getdisplaygeometry").c_str(), "%d %d", &screen.width, &screen.height);
    auto full_screen = [&] {
        Geometry g = geometry(window);
        return g.x == 0 && g.y == 0 && g.width == screen.width && g.height == screen.height;
    };
    press(window, "F11");
    for (int i = 0; i < 60 && !full_screen(); ++i) pause_for(0.05);
    ASSERT_TRUE(full_screen());
    check_pictures(window, "full screen");
}

TEST(WindowlessTest, NoDisplayGivesItsMessageAndStatusOne) {
    std::string good = write_temporary_file("good.fli", encode_fli(test_pictures(2, 1), 5));
    Process player = start_process(tavrin, {good}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    EXPECT_EQ(wait_for_exit(player, 10), 1);
    EXPECT_EQ(process_output(player), "Couldn't get a 320x200 256 color VGA screen\n");
    kill_process(player);
}

}  // namespace
