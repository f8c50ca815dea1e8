// The playback loop and the playlist, on the simulated clock with scripted keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "front_ends/recording/dos_controls.h"
#include "front_ends/recording/recording_front_end.h"
#include "front_ends/recording/test_boot.h"
#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/key_buffer.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "machine/vga.h"
#include "pc/ticker.h"
#include "player/animation.h"
#include "player/heap.h"
#include "player/playback.h"
#include "player/playlist.h"
#include "player/screen.h"
#include "tests/support/test_machine.h"

namespace {

constexpr int64_t tick_ns = 14'215'900;     // 16,962 / 1,193,182 s, to 100 ns
constexpr int64_t refresh_ns = 14'268'185;  // 1 / 70.086 s

// What the viewer saw: the presented frames with the tick count as each was presented.
struct Shown {
    int frame;
    int64_t time_ns;
    uint32_t ticks;
};
std::vector<Shown> shown;
std::vector<WriterFrame> frames;
void (*after_present)() = nullptr;

// Reads the tick count with interrupts off so that the read cannot let a pending tick be
// delivered, and sets the interrupt flag again only if it was set before; the observation
// therefore does not move the count it records.
uint32_t ticks_now_without_delivering() {
    bool enabled = cpu_interrupts_enabled();
    cpu_disable_interrupts();
    uint32_t ticks = ticker_read();
    if (enabled) cpu_flags() |= interrupt_flag;
    return ticks;
}

// Passes each presented picture on to the recording front end, then notes which numbered frame it
// matches, comparing all 64,000 bytes (320 × 200), with the time and the tick count. The hook runs
// last, so it sees the entry just pushed.
void watching_present(const uint8_t* pixels, const uint8_t* dac, int64_t time_ns) {
    recording_front_end.present(pixels, dac, time_ns);
    shown.push_back({frame_index_of(std::vector<uint8_t>(pixels, pixels + 64'000), frames), time_ns,
                     ticks_now_without_delivering()});
    if (after_present) after_present();
}

// Same as the recording front end except for present, so every presented frame goes through
// watching_present.
const FrontEnd watching_front_end = {recording_front_end.open_window, recording_front_end.close_window,
                                     watching_present, recording_front_end.pump_events};

class PlaybackTest : public testing::Test {
protected:
    void SetUp() override {
        // The machine is booted on the simulated clock with the watching front end before
        // program_reset, so the program state is reset against that machine.
        test_boot_machine(ClockKind::simulated, &watching_front_end);
        program_reset();
        recording_front_end_keep_last_only(true);
        // shown and after_present are globals shared by all tests, so they are cleared here; a
        // hook left over from another test would fire on this one's frames.
        shown.clear();
        after_present = nullptr;
        frames = numbered_frames(5);
    }
    std::string file_of(int frame_count, int16_t speed) {
        // Replaces frames as well as writing the file, so that shown entries are matched against
        // this file's frames.
        frames = numbered_frames(frame_count);
        return write_temporary_file("anim.fli", encode_fli(frames, speed));
    }
    // Opens the screen and the file and plays it; the records read are counted.
    int16_t play(const std::string& path, int32_t loops) {
        EXPECT_EQ(open_screen(), 1);
        header = static_cast<FliHeader*>(alloc_or_die(sizeof(FliHeader)));
        name = machine_string(path);
        EXPECT_EQ(open_animation(name, header, &the_screen, frame_buffer), 1);
        // Reads are counted from here, so the file header and frame 1 that open_animation reads
        // are left out of records_read.
        reads_before = dos_controls_call_count(0x3F);
        int16_t result = play_animation(name, header, loops);
        // Each record takes two reads, so 6 reads count as 3 records. An empty record takes one
        // read, and integer division drops it.
        records_read = int((dos_controls_call_count(0x3F) - reads_before) / 2);  // header and body
        settle();
        return result;
    }
    // Lets the last decoded picture reach the display.
    void settle() {
        // 30 ms spans more than two refreshes of 14.27 ms each.
        clock_advance(milliseconds(30));
        ports_in(0x3DA);
    }
    std::vector<int> shown_frames() {
        std::vector<int> out;
        for (const Shown& s : shown) out.push_back(s.frame);
        return out;
    }
    FliHeader* header = nullptr;
    char* name = nullptr;
    int records_read = 0;
    uint64_t reads_before = 0;
};

// A record takes two reads, its header and its body; an empty record (the loop-back frame of a
// one-frame file) only the header.
struct LoopCase {
    int frame_count;
    int32_t loops;
    uint64_t reads;
    std::vector<int> seen;
};

class PlaybackLoopTest : public PlaybackTest, public testing::WithParamInterface<LoopCase> {};

// Frame 1 is read by open_animation, so a loop reads only frames 2 to N. For {4, 2}, the first
// loop reads frames 2 to 4 and the loop-back frame: 4 records, 8 reads. The last loop reads frames
// 2 to 4: 6 reads, 14 in all. For {1, 3}, the two loops before the last read one empty loop-back
// header each: 2 reads.
TEST_P(PlaybackLoopTest, LoopsReadFramesTwoToNThenTheLoopBackFrameAndTheLastLoopStopsAtN) {
    const LoopCase& c = GetParam();
    std::string path = file_of(c.frame_count, 2);
    EXPECT_EQ(play(path, c.loops), 1);
    EXPECT_EQ(dos_controls_call_count(0x3F) - reads_before, c.reads);
    EXPECT_EQ(shown_frames(), c.seen);
}

INSTANTIATE_TEST_SUITE_P(FramesAndLoops, PlaybackLoopTest,
                         testing::Values(LoopCase{4, 1, 6, {0, 1, 2, 3}}, LoopCase{4, 2, 14, {0, 1, 2, 3, 0, 1, 2, 3}},
                                         LoopCase{4, 0, 0, {0}}, LoopCase{1, 1, 0, {0}}, LoopCase{1, 3, 2, {0}}),
                         [](const testing::TestParamInfo<LoopCase>& test) {
                             return std::to_string(test.param.frame_count) + "Frames" +
                                    std::to_string(test.param.loops) + "Loops";
                         });

class PlaybackSpeedTest : public PlaybackTest, public testing::WithParamInterface<int16_t> {};

TEST_P(PlaybackSpeedTest, EachFrameIsHeldSpeedTicksFromTheEndOfThePreviousWaitAndChangesOnARetrace) {
    int16_t speed = GetParam();
    EXPECT_EQ(play(file_of(12, speed), 2), 1);
    // Two loops of 12 frames: 12 showings, then the loop-back frame 0 and frames 1 to 11 again, 24
    // in all.
    ASSERT_EQ(shown.size(), 24u);
    // Frame 1's first showing is not a full hold, and the first tick after the timer is sped up
    // ends the period under way at the BIOS rate, 55 ms: the holds are checked from frame 3.
    for (size_t i = 3; i < shown.size(); ++i) {
        const Shown& before = shown[i - 1];
        const Shown& after = shown[i];
        // At speed 3 the hold should be 3 × 14,215,900 = 42,647,700 ns. The change waits for a
        // retrace, so the hold may be off by up to one refresh either way.
        int64_t hold = after.time_ns - before.time_ns;
        // Each frame appears exactly one retrace pulse after the start of the retrace it falls in.
        EXPECT_EQ(after.time_ns,
                  vga_retrace_start_time(vga_retrace_index_at(after.time_ns)) + retrace_pulse_ns);
        EXPECT_GT(hold, speed * tick_ns - refresh_ns) << "frame " << i;
        EXPECT_LT(hold, speed * tick_ns + refresh_ns) << "frame " << i;
        uint32_t ticks = after.ticks - before.ticks;
        // The count may be one over, because a wait that ends on a tick, followed by a change held
        // to the next retrace, can take in one more tick.
        EXPECT_TRUE(ticks == uint32_t(speed) || ticks == uint32_t(speed) + 1) << ticks;
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, PlaybackSpeedTest, testing::Values<int16_t>(1, 3, 7));

TEST_F(PlaybackTest, FrameOneFirstShowsOnlyUntilFrameTwoIsRead) {
    EXPECT_EQ(play(file_of(3, 10), 1), 1);
    ASSERT_GE(shown.size(), 2u);
    // Frame 1 is replaced as soon as frame 2 has been read, at most about one refresh later, not
    // after 10 ticks.
    EXPECT_LE(shown[1].time_ns - shown[0].time_ns, refresh_ns + 1);
}

TEST_F(PlaybackTest, ANegativeSpeedHoldsNoFrame) {
    // 30 frames give 29 records after frame 1. With no holds, all of them fit well under 200 ms of
    // simulated time.
    EXPECT_EQ(play(file_of(30, -5), 1), 1);
    EXPECT_EQ(records_read, 29);
    EXPECT_LT(clock_now(), milliseconds(200));
    EXPECT_EQ(shown.back().frame, 29);
}

TEST_F(PlaybackTest, AFrameSlowerThanItsSpeedGetsNoWaitAndTheNextIsHeldFromTheWaitsEnd) {
    std::string path = file_of(6, 2);
    // Frame 4's two reads take 40 ms each: it is late, no wait follows it, and frame 5, read at
    // once, replaces it within the same retrace. Frame 5's deadline counts from the tick read
    // after frame 4, so frame 5 gets a full hold.
    after_present = [] {
        // Frame index 2 is the third frame shown. The next two reads, frame 3's header and body,
        // each take 40 ms more.
        if (shown.back().frame == 2) dos_controls_slow_down_reads(milliseconds(40), 2);
    };
    EXPECT_EQ(play(path, 1), 1);
    ASSERT_EQ(shown_frames(), (std::vector<int>{0, 1, 2, 4, 5}));
    int64_t late = shown[3].time_ns - shown[2].time_ns;  // frame 3's hold, then the slow reads
    // Frame 3 (index 3) is never shown, so this gap holds frame index 2's two-tick hold plus the
    // 80 ms of slow reads.
    EXPECT_GE(late, 2 * tick_ns - refresh_ns + milliseconds(80));
    EXPECT_LT(late, 2 * tick_ns + refresh_ns + milliseconds(80));
    int64_t next_hold = shown[4].time_ns - shown[3].time_ns;
    EXPECT_GT(next_hold, 2 * tick_ns - refresh_ns);
    EXPECT_LT(next_hold, 2 * tick_ns + refresh_ns);
}

TEST_F(PlaybackTest, FramesThatAreAllSlowFollowEachOtherWithoutWaits) {
    std::string path = file_of(6, 2);
    after_present = [] {
        // Each read from here on takes 25 ms, so a record takes 50 ms. That is longer than a
        // two-tick hold of about 28.4 ms, so no wait is left.
        if (shown.back().frame == 1) dos_controls_slow_down_reads(milliseconds(25), 1000);
    };
    EXPECT_EQ(play(path, 1), 1);
    ASSERT_EQ(shown_frames(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (size_t i = 3; i < shown.size(); ++i) {
        EXPECT_GE(shown[i].time_ns - shown[i - 1].time_ns, milliseconds(50) - refresh_ns);
        EXPECT_LT(shown[i].time_ns - shown[i - 1].time_ns, milliseconds(50) + refresh_ns);
    }
}

class PlaybackKeyTest : public PlaybackTest, public testing::WithParamInterface<uint16_t> {};

TEST_P(PlaybackKeyTest, EscDuringAHoldStopsBeforeTheNextRecordAndSpaceGoesOn) {
    uint16_t key = GetParam();
    // At speed 10 each hold is about 10 × 14.2 = 142 ms, so 200 ms falls in the hold of index 2,
    // after frames 1 and 2 have been read as records.
    recording_front_end_press_key_at(milliseconds(200), key);  // during frame 3's hold (index 2)
    int16_t result = play(file_of(8, 10), 1);
    EXPECT_EQ(result, key == key_code_escape ? 0 : 1);
    // Both keys end this file at index 2: Esc returns 0 and stops the play, while space returns 1
    // and goes on to what follows. Either way the key is taken from the buffer.
    EXPECT_EQ(shown.back().frame, 2);
    EXPECT_EQ(records_read, 2);
    EXPECT_EQ(key_buffer_waiting(), 0);
}

INSTANTIATE_TEST_SUITE_P(EscAndSpace, PlaybackKeyTest, testing::Values(key_code_escape, key_code_space),
                         [](const testing::TestParamInfo<uint16_t>& test) {
                             return test.param == key_code_escape ? std::string("Esc") : std::string("Space");
                         });

// Esc is its scan code and its character together. Ctrl+[ gives Esc's character under another
// scan code (1A1Bh); Alt+Esc gives nothing that the BIOS calls the player makes report.
struct NearEsc {
    const char* key;
    std::vector<uint8_t> codes;  // as the keyboard sends them
};

class PlaybackNearEscTest : public PlaybackTest, public testing::WithParamInterface<NearEsc> {};

TEST_P(PlaybackNearEscTest, KeysNearEscPlayOn) {
    // The codes are sent as a key press and release sequence at 200 ms. Neither sequence stops the
    // play, so all 7 records are read and frame 7 is the last shown.
    recording_front_end_send_codes_at(milliseconds(200), GetParam().codes);
    EXPECT_EQ(play(file_of(8, 10), 1), 1);
    EXPECT_EQ(records_read, 7);
    EXPECT_EQ(shown.back().frame, 7);
    EXPECT_EQ(key_buffer_waiting(), 0);
}

INSTANTIATE_TEST_SUITE_P(CtrlBracketAndAltEsc, PlaybackNearEscTest,
                         testing::Values(NearEsc{"CtrlBracket", {0x1D, 0x1A, 0x9A, 0x9D}},
                                         NearEsc{"AltEsc", {0x38, 0x01, 0x81, 0xB8}}),
                         [](const testing::TestParamInfo<NearEsc>& test) { return std::string(test.param.key); });

TEST_F(PlaybackTest, ALetterThenEscInOneHoldPlaysOneMoreFrame) {
    recording_front_end_press_key_at(milliseconds(200), 0x1E61);  // 'a'
    recording_front_end_press_key_at(milliseconds(201), key_code_escape);
    // A poll takes one key at a time: the poll in frame 2's hold takes 'a' and plays on. The next
    // poll, after frame 3 is read, takes Esc, so 3 records are read and 0 is returned.
    EXPECT_EQ(play(file_of(8, 10), 1), 0);
    EXPECT_EQ(shown.back().frame, 3);
    EXPECT_EQ(records_read, 3);
}

TEST_F(PlaybackTest, AKeyAfterTheLastPollStaysInTheBuffer) {
    std::string path = file_of(3, 10);
    after_present = [] {
        // Frame 2 is the last of a one-loop, three-frame file. No poll comes after it, so the Esc
        // pushed here is still waiting when play returns 1.
        if (shown.back().frame == 2) key_buffer_push(key_code_escape);
    };
    EXPECT_EQ(play(path, 1), 1);
    EXPECT_EQ(key_buffer_waiting(), 1);
}

// A failed seek used to stop all playing with status 0 and no word: the fault went unseen.
TEST_F(PlaybackTest, AFailedSeekToFrameTwoEndsThroughTheFatalPath) {
    // The fast death-test style forks without starting the test binary again, so the child keeps
    // the machine and file already set up here.
    GTEST_FLAG_SET(death_test_style, "fast");
    std::string path = file_of(4, 2);
    EXPECT_EXIT(
        {
            watch_output_in_child();
            ASSERT_EQ(open_screen(), 1);
            header = static_cast<FliHeader*>(alloc_or_die(sizeof(FliHeader)));
            name = machine_string(path);
            ASSERT_EQ(open_animation(name, header, &the_screen, frame_buffer), 1);
            dos_controls_fail_call(0x42, 0, dos_error_invalid_handle);
            play_animation(name, header, 5);
        },
        testing::ExitedWithCode(255), "^Couldn't read all of " + path + "\n\n$");
}

// A loop reads the frame count's records, the last loop one fewer: a one-frame file's last loop
// and every loop of a file whose count is 0 read none.
struct NoRecordLoop {
    int16_t frame_count;
    int32_t loops;
    uint16_t key;
};

class PlaybackNoRecordTest : public PlaybackTest, public testing::WithParamInterface<NoRecordLoop> {};

TEST_P(PlaybackNoRecordTest, ALoopWithNoRecordStillLooksAtTheKeyboard) {
    const NoRecordLoop& c = GetParam();
    Bytes file = encode_fli(numbered_frames(1), 2);
    // Writes the 16-bit frame count in the file header: the low byte here and the high byte on the
    // next line, so the count is 0 or 1.
    file[6] = uint8_t(c.frame_count);
    file[7] = 0;
    // The key is already waiting before the play starts. With a million loops, the call can only
    // return by seeing it, so each loop must poll even when it reads no record.
    key_buffer_push(c.key);
    EXPECT_EQ(play(write_temporary_file("anim.fli", file), c.loops), c.key == key_code_escape ? 0 : 1);
    EXPECT_EQ(key_buffer_waiting(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    FrameCountsAndLoops, PlaybackNoRecordTest,
    testing::Values(NoRecordLoop{1, 1'000'000, key_code_escape}, NoRecordLoop{1, 1'000'000, key_code_space},
                    NoRecordLoop{1, 1, key_code_escape}, NoRecordLoop{1, 1, key_code_space},
                    NoRecordLoop{0, 1'000'000, key_code_escape}, NoRecordLoop{0, 1'000'000, key_code_space}),
    [](const testing::TestParamInfo<NoRecordLoop>& test) {
        return "Count" + std::to_string(test.param.frame_count) + "Loops" + std::to_string(test.param.loops) +
               (test.param.key == key_code_escape ? "Esc" : "Space");
    });

// A file whose frame count is 0 or below: frame 1 shown, then loops with no record to read.
class EmptyLoopTest : public PlaybackTest {
protected:
    void open_with_frame_count(int16_t frame_count) {
        Bytes file = encode_fli(numbered_frames(2), 2);
        file[6] = uint8_t(frame_count);
        // The count is stored low byte first, so -1 becomes FF FF and -5 becomes FB FF.
        file[7] = uint8_t(uint16_t(frame_count) >> 8);
        std::string path = write_temporary_file("empty.fli", file);
        ASSERT_EQ(open_screen(), 1);
        header = static_cast<FliHeader*>(alloc_or_die(sizeof(FliHeader)));
        name = machine_string(path);
        ASSERT_EQ(open_animation(name, header, &the_screen, frame_buffer), 1);
        // Retraces and seeks are counted from the end of opening, so the checks see only
        // play_animation's work.
        first_retrace = vga_retrace_index_at(clock_now());
        seeks_before = dos_controls_call_count(0x42);
    }
    int64_t retraces_begun() const { return vga_retrace_index_at(clock_now()) - first_retrace; }
    int64_t seeks() const { return int64_t(dos_controls_call_count(0x42) - seeks_before); }
    int64_t first_retrace = 0;
    uint64_t seeks_before = 0;
};

class EmptyLoopCountTest : public EmptyLoopTest, public testing::WithParamInterface<int16_t> {};

TEST_P(EmptyLoopCountTest, EachLoopTakesExactlyOneRefresh) {
    open_with_frame_count(GetParam());
    // With a count of 0 or below, each of the 100 loops seeks once and waits for one retrace.
    EXPECT_EQ(play_animation(name, header, 100), 1);
    EXPECT_EQ(seeks(), 100);
    EXPECT_EQ(retraces_begun(), 100);
    EXPECT_EQ(dos_controls_call_count(0x3F), 3u);  // the file header and frame 1 only
}

INSTANTIATE_TEST_SUITE_P(FrameCounts, EmptyLoopCountTest, testing::Values(0, -1, -5),
                         [](const testing::TestParamInfo<int16_t>& test) {
                             return test.param < 0 ? "Minus" + std::to_string(-test.param) : std::to_string(test.param);
                         });

class EmptyLoopKeyTest : public EmptyLoopTest, public testing::WithParamInterface<uint16_t> {};

TEST_P(EmptyLoopKeyTest, EscAndSpaceActWithinARefresh) {
    uint16_t key = GetParam();
    open_with_frame_count(0);
    recording_front_end_press_key_at(seconds(1), key);
    EXPECT_EQ(play_animation(name, header, 1'000'000), key == key_code_escape ? 0 : 1);
    // The key reaches the buffer when the first retrace from its time ends, and is seen by the
    // poll at the start of the next.
    int64_t pushed = vga_retrace_index_at(seconds(1) - retrace_pulse_ns) + 1;
    EXPECT_EQ(vga_retrace_index_at(clock_now()), pushed + 1);
    EXPECT_TRUE(vga_in_retrace(clock_now()));
    EXPECT_EQ(seeks(), retraces_begun() + 1);  // the loop that saw the key made no wait
    EXPECT_EQ(key_buffer_waiting(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, EmptyLoopKeyTest, testing::Values(key_code_escape, key_code_space),
                         [](const testing::TestParamInfo<uint16_t>& test) {
                             return std::string(test.param == key_code_escape ? "Esc" : "Space");
                         });

// The playlist through the program's main.
class PlaylistTest : public PlaybackTest {
protected:
    int run(std::vector<std::string> names) {
        // names is taken by value, so the strings that argv points into live until main returns.
        std::vector<char*> argv{const_cast<char*>("tavrin")};
        for (std::string& n : names) argv.push_back(n.data());
        testing::internal::CaptureStdout();
        int status = player::main(int(argv.size()), argv.data());
        // Flushes stdout before the capture ends, so text still buffered is counted in the output.
        std::fflush(stdout);
        output = testing::internal::GetCapturedStdout();
        return status;
    }
    std::string missing(int i) { return temporary_directory() + "/missing" + std::to_string(i) + ".fli"; }
    int count(const std::string& text) {
        int n = 0;
        // Searching again from at + 1 also counts matches that overlap.
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
        return n;
    }
    std::string output;
};

TEST_F(PlaylistTest, NoArgumentGivesTheSevenLinesOfUsageAndLeavesTheDisplay) {
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(output,
              "Tavrin - A simple player for 256 color VGA animations\n"
              "saved in the FLI animation format.\n"
              "Copyright (c) 2026 the Tavrin developers; free to use, copy and share.\n"
              "\n"
              "Give Tavrin a list of FLI's to play.\n"
              "<Esc> to abort playback.\n"
              "<space> to go to next FLI\n");
    // With no argument, the usage is printed without opening a window.
    EXPECT_EQ(recording_front_end_window_opens(), 0);
}

TEST_F(PlaylistTest, NoScreenEndsWithItsMessageAndStatusOne) {
    recording_front_end_refuse_window(true);
    // With the window refused, the file is never played; main prints the message and returns 1.
    EXPECT_EQ(run({file_of(2, 1)}), 1);
    EXPECT_EQ(output, "Couldn't get a 320x200 256 color VGA screen\n");
}

TEST_F(PlaylistTest, OneMissingFileIsReportedOnceAndPlayingStops) {
    EXPECT_EQ(run({missing(1)}), 0);
    EXPECT_EQ(output, "Couldn't find " + missing(1) + "\n");
    // After the last entry fails, the display is back in mode 03h.
    EXPECT_EQ(vga_mode(), 0x03);
}

TEST_F(PlaylistTest, OneFileThatIsNotFliStopsAfterThePass) {
    // 200 bytes of 'x' cannot pass as a FLI header, so the entry is reported and main returns 0.
    std::string path = write_temporary_file("text.fli", Bytes(200, 'x'));
    EXPECT_EQ(run({path}), 0);
    EXPECT_EQ(output, path + " doesn't seem to be a FLI file, sorry\n");
}

TEST_F(PlaylistTest, SevenFilesOfWhichSixAreMissingPlayTheGoodOneOnceAndStop) {
    std::string good = file_of(3, 2);
    // The good file plays one pass of frames 0 to 2. Each of the six missing files is reported
    // once, and then playing stops.
    EXPECT_EQ(run({missing(1), missing(2), good, missing(3), missing(4), missing(5), missing(6)}), 0);
    EXPECT_EQ(count("Couldn't find"), 6);
    EXPECT_EQ(shown_frames(), (std::vector<int>{0, 1, 2}));
}

TEST_F(PlaylistTest, SixFilesOfWhichFiveAreMissingPlayOnUntilEsc) {
    std::string good = file_of(3, 2);
    recording_front_end_press_key_at(seconds(3), key_code_escape);
    EXPECT_EQ(run({missing(1), missing(2), good, missing(3), missing(4), missing(5)}), 0);
    // Each pass reports missing1 once, so its count is the number of passes.
    int passes = count("missing1.fli");
    EXPECT_GT(passes, 5);
    // The last pass may be cut off by Esc before all five missing files are reported, so the total
    // lies between 5 × (passes − 1) and 5 × passes.
    EXPECT_GT(count("Couldn't find"), 5 * (passes - 1));
    EXPECT_LE(count("Couldn't find"), 5 * passes);
    EXPECT_GE(clock_now(), seconds(3));
    // Esc at 3 s stops the playlist within 200 ms.
    EXPECT_LT(clock_now(), seconds(3) + milliseconds(200));
}

TEST_F(PlaylistTest, EscWaitingAfterAFileFailsToOpenEndsPlayingBeforeTheNextFile) {
    std::string good = file_of(3, 2);
    key_buffer_push(key_code_escape);
    // The missing file is reported, and the Esc already waiting is taken before the good file is
    // opened.
    EXPECT_EQ(run({missing(1), good}), 0);
    EXPECT_EQ(output, "Couldn't find " + missing(1) + "\n");
    // A single open call means only the missing file was tried.
    EXPECT_EQ(dos_controls_call_count(0x3D), 1u) << "the next file was opened";
    // Any frame that matches the good file would be a frame index of 0 or more.
    for (const Shown& s : shown) EXPECT_EQ(s.frame, -1) << "the next file showed a frame";
    EXPECT_EQ(key_buffer_waiting(), 0);
    EXPECT_EQ(vga_mode(), 0x03);
}

TEST_F(PlaylistTest, CtrlBracketWaitingAfterAFileFailsToOpenDoesNotEndPlaying) {
    std::string good = file_of(3, 2);
    // Ctrl+[ shares Esc's character but not its scan code, so it does not end the playlist. The
    // Esc at 1 s does.
    key_buffer_push(0x1A1B);  // Ctrl+[: Esc's character under another scan code
    recording_front_end_press_key_at(seconds(1), key_code_escape);
    EXPECT_EQ(run({missing(1), good}), 0);
    ASSERT_GE(shown.size(), 2u) << "Ctrl+[ ended playing";
    EXPECT_EQ(shown[1].frame, 1);
}

TEST_F(PlaylistTest, TwoFilesOneMissingPlayOnAndAWaitingSpaceIsThrownAway) {
    std::string good = file_of(3, 2);
    key_buffer_push(key_code_space);
    recording_front_end_press_key_at(seconds(2), key_code_escape);
    EXPECT_EQ(run({missing(1), good}), 0);
    EXPECT_GT(count("Couldn't find"), 3);
    // A space waiting between entries is dropped without skipping the good file, whose frame 1
    // still follows frame 0.
    EXPECT_EQ(shown[1].frame, 1);  // the space did not skip the good file
}

TEST_F(PlaylistTest, EscDuringTheLastFrameOfAnEntryEndsAfterTheNextEntryShowsFrameOne) {
    frames = numbered_frames(3);
    std::string first = write_temporary_file("first.fli", encode_fli(frames, 20));
    std::vector<WriterFrame> second_frames = numbered_frames(6);
    // The second file's frames are in reverse order, so its frame 1 differs from the first file's
    // frame 1.
    std::reverse(second_frames.begin(), second_frames.end());
    std::string second = write_temporary_file("second.fli", encode_fli(second_frames, 20));
    after_present = [] {
        // Three presentations are the first file's frames 0 to 2. Esc arrives in the hold of the
        // last one.
        if (shown.size() == 3) key_buffer_push(key_code_escape);  // while the first file's last frame is held
    };
    EXPECT_EQ(run({first, second}), 0);
    // The last picture on the display is the second file's first frame, and both files were
    // opened, so the Esc took effect only after that frame.
    EXPECT_EQ(recording_front_end_frames().back().pixels, second_frames[0].pixels);
    EXPECT_EQ(dos_controls_call_count(0x3D), 2u);
}

TEST_F(PlaylistTest, TheSameFileTwicePlaysOncePerEntry) {
    std::string path = file_of(3, 2);
    recording_front_end_press_key_at(seconds(1), key_code_escape);
    EXPECT_EQ(run({path, path}), 0);
    // Loop count 1 each: 0 1 2, then 0 1 2 again from the other entry, and so on.
    std::vector<int> seen = shown_frames();
    ASSERT_GE(seen.size(), 9u);
    // Each entry plays one loop of frames 0 to 2, and entries follow one another, so the pattern
    // repeats every three frames.
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 9), (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2}));
}

TEST_F(PlaylistTest, OneFileLoopsWithoutASeamUntilEsc) {
    std::string path = file_of(4, 2);
    recording_front_end_press_key_at(seconds(2), key_code_escape);
    EXPECT_EQ(run({path}), 0);
    std::vector<int> seen = shown_frames();
    ASSERT_GT(seen.size(), 20u);
    // With a single entry, each frame follows in order, 0 1 2 3 0 1 ..., with no frame repeated or
    // skipped at the loop point; one open call shows the file is never reopened.
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], int(i % 4)) << i;
    EXPECT_EQ(dos_controls_call_count(0x3D), 1u);
}

TEST_F(PlaylistTest, AFileWithNothingToPlayTakesARefreshALoopUntilEsc) {
    Bytes file = encode_fli(numbered_frames(2), 2);
    file[6] = file[7] = 0;  // frame count 0
    std::string path = write_temporary_file("empty.fli", file);
    recording_front_end_press_key_at(seconds(2), key_code_escape);
    EXPECT_EQ(run({path}), 0);
    EXPECT_EQ(output, "");
    // As in EmptyLoopKeyTest, play stops two retraces after the one that holds the Esc at 2 s.
    EXPECT_EQ(vga_retrace_index_at(clock_now()),
              vga_retrace_index_at(seconds(2) - retrace_pulse_ns) + 2);
    // One seek to note frame 2's place, then one a loop: a loop a refresh, not a million.
    EXPECT_LE(dos_controls_call_count(0x42), uint64_t(vga_retrace_index_at(clock_now())) + 2);
    EXPECT_GE(dos_controls_call_count(0x42), uint64_t(vga_retrace_index_at(clock_now())) - 2);
}

TEST_F(PlaylistTest, PushAndReverseKeepCommandLineOrder) {
    // playlist_push puts each name at the head, so after a, b, c the head is c.
    for (const char* entry : {"a", "b", "c"}) playlist_push(entry);
    EXPECT_STREQ(playlist_head->name, "c");
    // Reversing the list restores command-line order, with a at the head and the list ending after
    // c.
    playlist_reverse();
    EXPECT_STREQ(playlist_head->name, "a");
    EXPECT_STREQ(playlist_head->next->next->name, "c");
    EXPECT_EQ(playlist_head->next->next->next, nullptr);
    // Reversing an empty list leaves the head null.
    playlist_head = nullptr;
    playlist_reverse();
    EXPECT_EQ(playlist_head, nullptr);
}

}  // namespace
