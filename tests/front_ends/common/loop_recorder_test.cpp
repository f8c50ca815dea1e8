// The loop recorder's frames on the simulated clock, the player's main() run on a file with the
// recorder as its screen: each frame handed over at the first refresh that shows it, with that
// refresh's picture, frames replaced before any refresh showed them passed over, and the program
// ended before it reads another record once the sink says so.
#include <gtest/gtest.h>

#include "front_ends/common/loop_recorder.h"
#include "front_ends/recording/dos_controls.h"
#include "front_ends/recording/test_boot.h"
#include "machine/vga.h"
#include "player/playlist.h"
#include "tests/support/test_machine.h"

namespace {

constexpr uint8_t dos_read = 0x3F;

struct Handed {
    int64_t number;
    int shows;  // which of the file's frames the picture is, from 1; 0 for none
    bool last;
};

std::vector<WriterFrame> frames;
std::vector<Handed> handed;
int64_t stop_at = 0;  // the frame at which the sink ends the recording; 0 for none

bool note_frame(const LoopFrame& frame) {
    std::vector<uint8_t> pixels(frame.pixels, frame.pixels + picture_bytes);
    handed.push_back({frame.number, frame_index_of(pixels, frames) + 1, frame.last});
    return frame.number == stop_at;
}

bool open_window() { return true; }
void close_window() {}
const FrontEnd recorder_front_end = {open_window, close_window, loop_recorder_present, loop_recorder_pump_events};

// The first pass of a file of numbered frames; the player's status.
int record_first_pass(int frame_count, int16_t speed, int64_t stop) {
    frames = numbered_frames(frame_count);
    std::string path = write_temporary_file("in.fli", encode_fli(frames, speed));
    test_boot_machine(ClockKind::simulated, &recorder_front_end);
    program_reset();
    handed.clear();
    stop_at = stop;
    loop_recorder_start({LoopStart::first_pass, 1, nullptr, note_frame, nullptr});
    std::string program = "tavrin";
    std::vector<char*> argv{program.data(), path.data(), nullptr};
    return player::main(2, argv.data());
}

// Frames held a tick or more are each handed over; a speed of 0 or below holds none, and the
// frames decoded within one retrace are passed over but the last of them.
TEST(LoopRecorderTest, EachFrameIsHandedOverWithThePictureOfTheRefreshThatFirstShowsIt) {
    constexpr int frame_count = 6;
    for (int16_t speed : {3, 1, 0, -5}) {
        ASSERT_EQ(record_first_pass(frame_count, speed, 0), 0) << "speed " << speed;
        EXPECT_TRUE(loop_recorder_reached_end()) << "speed " << speed;
        ASSERT_FALSE(handed.empty()) << "speed " << speed;
        EXPECT_EQ(handed.front().number, 1) << "speed " << speed;
        for (size_t i = 0; i < handed.size(); ++i) {
            EXPECT_EQ(handed[i].shows, handed[i].number) << "speed " << speed << ", frame " << handed[i].number;
            EXPECT_EQ(handed[i].last, handed[i].number == frame_count) << "speed " << speed;
            if (i > 0) {
                EXPECT_GT(handed[i].number, handed[i - 1].number) << "speed " << speed;
            }
        }
        if (speed >= 1) {
            EXPECT_EQ(handed.size(), size_t(frame_count)) << "speed " << speed;
        }
    }
}

// The program reads the file header, then each frame record as its header and the rest; frame 2
// straight after frame 1, with no hold between them.
TEST(LoopRecorderTest, ASinkThatEndsTheRecordingEndsTheProgramBeforeItReadsAnotherRecord) {
    constexpr int frame_count = 6;
    for (int64_t stop : {1, 2, 5, 6}) {
        ASSERT_EQ(record_first_pass(frame_count, 3, stop), 0) << "stopped at " << stop;
        EXPECT_TRUE(loop_recorder_reached_end());
        ASSERT_FALSE(handed.empty());
        EXPECT_EQ(handed.back().number, stop);
        EXPECT_EQ(dos_controls_call_count(dos_read), uint64_t(1 + 2 * stop)) << "stopped at " << stop;
    }
}

}  // namespace
