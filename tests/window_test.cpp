// build/tavrin in a real window on an X server: screenshots compared pixel for pixel with the
// pictures the FLI writer was given, and keys pressed as a person would.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <cstdlib>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/scaled_picture.h"
#include "tests/support/test_machine.h"

namespace {

// The player binary under test, given at build time.
const std::string tavrin = TAVRIN_BINARY;

// A window's place and size in screen pixels. The fields stay 0 when the window is unknown or
// xdotool's output does not parse.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Screenshot {
    Geometry window;
    Bytes rgb;  // width x height x 3
};

void pause_for(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        // Skips rather than fails without an X display. WindowlessTest below does not use this
        // fixture.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (scripts/test starts one)";
    }
    // Kills the player after each test, including one ended by a failed assertion, so no window
    // outlives its test.
    void TearDown() override { kill_process(player); }

    void play(const std::vector<std::string>& files) { player = start_process(tavrin, files); }

    // The player's window, once it is on the screen.
    std::string wait_for_window() {
        // Polls 100 times, 0.05 s apart, about 5 s in all, for a window titled exactly Tavrin. The
        // search may list several ids; only the first line is kept.
        for (int i = 0; i < 100; ++i) {
            std::string id = command_output("xdotool search --name '^Tavrin$' 2>/dev/null | head -n 1");
            if (!id.empty()) return id.substr(0, id.find('\n'));
            pause_for(0.05);
        }
        ADD_FAILURE() << "no window appeared";
        // An empty id makes geometry return zeros and screenshot skip its capture.
        return "";
    }

    Geometry geometry(const std::string& window) {
        Geometry g;
        if (window.empty()) return g;
        std::string shell = command_output("xdotool getwindowgeometry --shell " + window);
        // The --shell output is one NAME=value line per field. WINDOW's value is read and
        // discarded, and the rest fill the fields in order.
        std::sscanf(shell.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &g.x, &g.y, &g.width, &g.height);
        return g;
    }

    Screenshot screenshot(const std::string& window) {
        Screenshot shot{geometry(window), {}};
        if (window.empty()) return shot;  // import would wait for a click
        // ImageMagick's import writes the window as raw 8-bit RGB on standard output. A short or
        // failed capture is caught by the size check in mismatches.
        std::string raw = command_output("import -window " + window + " -depth 8 rgb:- 2>/dev/null");
        shot.rgb.assign(raw.begin(), raw.end());
        return shot;
    }

    void press(const std::string& window, const std::string& key) {
        // --sync waits until the window has focus, so the key reaches the player.
        command_output("xdotool windowfocus --sync " + window + " key " + key + " 2>&1");
    }

    Process player;
};

// Spreads a 6-bit DAC value over 8 bits by repeating its top bits, so 63 becomes 252 | 3 = 255 and
// 27 becomes 108 | 1 = 109.
uint8_t widened(uint8_t dac_value) { return uint8_t(dac_value << 2 | dac_value >> 4); }

// The 4:3 picture's place in the window, centred.
Geometry letterbox_of(const Geometry& window) {
    Geometry box{0, 0, window.width, window.height};
    // Compares width × 3 with height × 4 to avoid division. A 1000 × 500 window is wider than 4:3,
    // so the box is 666 × 500 at x = 167, y = 0; a 640 × 480 window fits exactly.
    if (window.width * 3 > window.height * 4)
        box.width = window.height * 4 / 3;
    else
        box.height = window.width * 3 / 4;
    box.x = (window.width - box.width) / 2;
    box.y = (window.height - box.height) / 2;
    return box;
}

// Pixels of the frame that the screenshot does not show as they should be, sampled at the
// centre of each of the 64,000 pixels within the 4:3 picture letterboxed in the window.
int mismatches(const Screenshot& shot, const WriterFrame& frame) {
    int width = shot.window.width, height = shot.window.height;
    // A screenshot of the wrong size cannot be compared, and the large count makes it match no
    // frame.
    if (shot.rgb.size() != size_t(width) * height * 3) return 64'000;
    Geometry box = letterbox_of(shot.window);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Source pixel x covers window columns from box.x + x × box.width / 320 up to the next
            // one, and (2x + 1) / 640 of the width is its centre. In a 640-wide box, source pixel
            // 0 samples column box.x + 1.
            int wx = box.x + (2 * x + 1) * box.width / 640, wy = box.y + (2 * y + 1) * box.height / 400;
            const uint8_t* seen = &shot.rgb[(size_t(wy) * width + wx) * 3];
            const uint8_t* dac = &frame.palette[frame.pixels[size_t(y * 320 + x)] * 3];
            // Each channel that differs counts once, so one pixel can add up to 3.
            for (int c = 0; c < 3; ++c) wrong += seen[c] != widened(dac[c]) ? 1 : 0;
        }
    return wrong;
}

// The index of the first frame the screenshot shows exactly, or -1 when it shows none of them.
int frame_shown(const Screenshot& shot, const std::vector<WriterFrame>& frames) {
    for (size_t i = 0; i < frames.size(); ++i)
        if (mismatches(shot, frames[i]) == 0) return int(i);
    return -1;
}

// Pictures that differ from frame to frame and from pattern to pattern, with every 6-bit
// colour value in use somewhere.
std::vector<WriterFrame> test_pictures(int count, int pattern) {
    std::vector<WriterFrame> frames;
    for (int f = 0; f < count; ++f) {
        WriterFrame frame{Bytes(64'000), Bytes(768)};
        // 5 is odd, so i × 5 mod 64 runs through all 64 values in any 64 consecutive i, and every
        // palette holds every 6-bit value. The f × 11 term shifts the palette from frame to frame.
        for (int i = 0; i < 768; ++i) frame.palette[size_t(i)] = uint8_t((i * 5 + f * 11) % 64);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                frame.pixels[size_t(y * 320 + x)] = uint8_t(((x * (pattern + 1)) ^ y) + (x / 40 == f % 8 ? 128 : 0));
        frames.push_back(frame);
    }
    return frames;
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
    // Reads inside the box, which lies within a screenshot of the window's own size.
    Geometry box = letterbox_of(shot.window);
    ChannelImage image{box.width, box.height, {}};
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x)
            image.values.push_back(shot.rgb[(size_t(y) * size_t(shot.window.width) + size_t(x)) * 3 + size_t(channel)]);
    return image;
}

std::vector<uint8_t> source_channel(const WriterFrame& frame, int channel) {
    std::vector<uint8_t> values;
    // The 8-bit values the window should show for each source pixel, widened as the screen shows
    // them.
    for (uint8_t index : frame.pixels) values.push_back(widened(frame.palette[index * 3 + size_t(channel)]));
    return values;
}

int lit_outside_letterbox(const Screenshot& shot) {
    Geometry box = letterbox_of(shot.window);
    int lit = 0;
    for (int y = 0; y < shot.window.height; ++y)
        for (int x = 0; x < shot.window.width; ++x) {
            bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
            const uint8_t* rgb = &shot.rgb[(size_t(y) * size_t(shot.window.width) + size_t(x)) * 3];
            // Counts every pixel outside the box that is not pure black.
            lit += !inside && (rgb[0] | rgb[1] | rgb[2]) ? 1 : 0;
        }
    return lit;
}


TEST_F(WindowTest, ShowsEachPixelAtFourToThreeInTheWritersColoursAndKeepsTheShapeWhenResized) {
    std::vector<WriterFrame> frames = test_pictures(2, 0);
    // The long speed holds frame 2 on the screen for the checks that follow.
    play({write_temporary_file("still.fli", encode_fli(frames, 3000))});
    std::string window = wait_for_window();
    Geometry g = geometry(window);
    // The first window must be 4:3 before any resize.
    EXPECT_EQ(g.width * 3, g.height * 4) << g.width << "x" << g.height;
    int seen = -1;
    // Up to 60 screenshots, 0.05 s apart, until frame 2 is seen.
    for (int i = 0; i < 60 && seen != 1; ++i, pause_for(0.05)) seen = frame_shown(screenshot(window), frames);
    EXPECT_EQ(seen, 1);  // frame 2 is held; frame 1 only flashed
    EXPECT_EQ(mismatches(screenshot(window), frames[1]), 0);

    // Source pixels over 2 window pixels wide and tall: each centre lies in a window pixel wholly
    // inside its source pixel, which shows the source colour exactly.
    command_output("xdotool windowsize --sync " + window + " 1000 500");
    // A 1000 × 500 window gives a 666 × 500 box, so each source pixel spans more than 2 window
    // pixels in both directions.
    int after_resize = -1;
    for (int i = 0; i < 60 && after_resize != 1; ++i, pause_for(0.05)) after_resize = frame_shown(screenshot(window), frames);
    EXPECT_EQ(after_resize, 1);
    Screenshot shot = screenshot(window);
    ASSERT_EQ(shot.window.width, 1000);
    // Window pixel (0, 0) lies left of the box, which starts at x = 167, so it must be black.
    EXPECT_EQ(Bytes(shot.rgb.begin(), shot.rgb.begin() + 3), (Bytes{0, 0, 0}));  // the letterbox
}

TEST_F(WindowTest, OneFileLoopsWithoutASeam) {
    std::vector<WriterFrame> frames = test_pictures(4, 3);
    play({write_temporary_file("loop.fli", encode_fli(frames, 25))});  // 0.36 s a frame
    std::string window = wait_for_window();
    int first = -1;  // the window is black until frame 1 is presented
    for (int i = 0; i < 60 && first == -1; ++i, pause_for(0.05)) first = frame_shown(screenshot(window), frames);
    std::vector<int> seen{first};
    // For 5 s, records each change of picture rather than each screenshot, so a frame held across
    // several shots appears once.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        int frame = frame_shown(screenshot(window), frames);
        // A screenshot that matches none of the frames, such as one taken mid-update, fails here.
        ASSERT_NE(frame, -1) << "a picture that is none of the frames";
        if (seen.empty() || seen.back() != frame) seen.push_back(frame);
    }
    // More than 8 pictures in a row means at least two passes over the 4 frames.
    ASSERT_GT(seen.size(), 8u);
    // Each picture must be the one after the last, with 3 followed by 0 at the loop, so no frame
    // is skipped or repeated at the seam.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], (seen[i - 1] + 1) % 4) << "frame " << seen[i - 1] << " then " << seen[i];
}

// Keys act before the next frame record is read: within one hold of a second.
TEST_F(WindowTest, SpaceGoesOnToTheNextFileAndEscEndsWithStatusZero) {
    // The two files use different patterns, so one file's pictures do not pass for the other's.
    std::vector<WriterFrame> first = test_pictures(8, 0), second = test_pictures(8, 2);
    play({write_temporary_file("a.fli", encode_fli(first, 70)), write_temporary_file("b.fli", encode_fli(second, 70))});
    std::string window = wait_for_window();
    int seen = -1;
    for (int i = 0; i < 60 && seen != 1; ++i, pause_for(0.05)) seen = frame_shown(screenshot(window), first);
    // Frame 2 of the first file on the screen gives a known point from which to press space.
    ASSERT_EQ(seen, 1);
    press(window, "space");
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    int next = -1;
    while (next != 1 && std::chrono::steady_clock::now() < until) {
        Screenshot shot = screenshot(window);
        // Seeing frame 3 of the first file (index 2) after space would mean the key waited past
        // the current hold.
        EXPECT_NE(frame_shown(shot, first), 2) << "the first file went on after space";
        next = frame_shown(shot, second);
    }
    EXPECT_EQ(next, 1);
    press(window, "Escape");
    // Escape must end the player within 2.5 s, with status 0 and nothing written.
    EXPECT_EQ(wait_for_exit(player, 2.5), 0);
    EXPECT_EQ(process_output(player), "");
}

TEST_F(WindowTest, OneGoodFileAndSixMissingPlayOnceAndEnd) {
    std::string good = write_temporary_file("good.fli", encode_fli(test_pictures(3, 1), 5));
    std::vector<std::string> files{good};
    std::string expected;
    // Six paths in the temporary directory that nothing creates.
    for (int i = 1; i <= 6; ++i) {
        files.push_back(temporary_directory() + "/missing" + std::to_string(i) + ".fli");
        expected += "Couldn't find " + files.back() + "\n";
    }
    play(files);
    EXPECT_EQ(wait_for_exit(player, 10), 0);
    // One line for each missing file, in the order given. The good file plays once and the player
    // then ends with status 0.
    EXPECT_EQ(process_output(player), expected);
}

// Checks each of the two pictures as the window shows it now, once a screenshot shows it whole.
class ScaledWindowTest : public WindowTest {
protected:
    // For each frame, takes up to 100 screenshots 0.05 s apart until one shows it exactly, then
    // runs the finer checks on that screenshot.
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
            // Only black bars are allowed outside the 4:3 box.
            EXPECT_EQ(lit_outside_letterbox(shot), 0);
            for (int channel = 0; channel < 3; ++channel) {
                ChannelImage image = letterbox_channel(shot, channel);
                // Only frame 0, the checkerboard, goes to uneven_checkerboard. An empty string
                // from either helper is a pass.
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
    // Checks the same pictures again in a 1000 × 700 window, whose box is 933 × 700 at x = 33.
    command_output("xdotool windowsize --sync " + window + " 1000 700");
    check_pictures(window, "resized");
}

TEST_F(ScaledWindowTest, EverySourcePixelCoversTheSameAreaAndOnlyBoundariesMixInFullScreen) {
    // A window manager advertises itself through _NET_SUPPORTING_WM_CHECK on the root window.
    // Without it, xprop's output holds no window id.
    if (command_output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") == std::string::npos)
        GTEST_SKIP() << "full screen is granted by a window manager, and this X server has none";
    play({write_temporary_file("scaled.fli", encode_fli(frames, 70))});
    std::string window = wait_for_window();
    Geometry screen;
    // The screen's width and height in pixels, as xdotool reports them.
    std::sscanf(command_output("xdotool getdisplaygeometry").c_str(), "%d %d", &screen.width, &screen.height);
    // Full screen means the window covers the whole screen from the origin.
    auto full_screen = [&] {
        Geometry g = geometry(window);
        return g.x == 0 && g.y == 0 && g.width == screen.width && g.height == screen.height;
    };
    press(window, "F11");
    // Polls up to 60 times, 0.05 s apart, for the window to fill the screen after F11.
    for (int i = 0; i < 60 && !full_screen(); ++i) pause_for(0.05);
    ASSERT_TRUE(full_screen());
    check_pictures(window, "full screen");
}

TEST(WindowlessTest, NoDisplayGivesItsMessageAndStatusOne) {
    std::string good = write_temporary_file("good.fli", encode_fli(test_pictures(2, 1), 5));
    // Started with the display variables named in the third argument, the player must end with
    // status 1 and its screen message.
    Process player = start_process(tavrin, {good}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    EXPECT_EQ(wait_for_exit(player, 10), 1);
    EXPECT_EQ(process_output(player), "Couldn't get a 320x200 256 color VGA screen\n");
    // The player has already exited; the kill matches the cleanup in WindowTest's TearDown.
    kill_process(player);
}

}  // namespace
