// build/tavrin-export, read back by ffmpeg and ffprobe: every frame pixel for pixel (near enough
// for H.264), one frame per picture of the loops asked for, each at the refresh where the window
// would first show it, the 5:6 pixels of the VGA; the player's messages and statuses for bad
// files, the usage line for bad arguments, and never a half-written file under OUT's name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "front_ends/recording/recording_front_end.h"
#include "machine/bios.h"
#include "machine/vga.h"
#include "player/playlist.h"
#include "tests/support/colour_levels.h"
#include "tests/support/exported_files.h"
#include "tests/support/frame_readers.h"
#include "tests/support/process.h"
#include "tests/support/scaled_picture.h"
#include "tests/support/test_machine.h"
#include "tools/content.h"

namespace {

namespace fs = std::filesystem;

const std::string exporter = TAVRIN_EXPORT_BINARY;

Rgb rgb_of(const WriterFrame& frame) {
    Rgb out;
    out.reserve(size_t(picture_bytes) * 3);
    for (uint8_t index : frame.pixels)
        for (int c = 0; c < 3; ++c) out.push_back(widened(frame.palette[size_t(3 * index + c)]));
    return out;
}

// The same picture in every frame, its colours turned a step further round the palette each
// frame: only the palette changes, so each frame must carry its own.
std::vector<WriterFrame> palette_cycle_frames(int count) {
    WriterFrame base{Bytes(picture_bytes), Bytes(dac_bytes)};
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) base.pixels[size_t(y * screen_width + x)] = uint8_t(x + 3 * y);
    std::vector<WriterFrame> frames;
    for (int i = 0; i < count; ++i) {
        WriterFrame frame = base;
        for (int entry = 0; entry < 256; ++entry) {
            int turned = (entry + 11 * i) % 256;
            frame.palette[size_t(3 * entry)] = uint8_t(turned % 64);
            frame.palette[size_t(3 * entry + 1)] = uint8_t((turned * 5) % 64);
            frame.palette[size_t(3 * entry + 2)] = uint8_t(63 - turned / 4);
        }
        frames.push_back(frame);
    }
    return frames;
}

// Stripes, a black screen (an FLI_BLACK chunk), noise (FLI_COPY: nothing smaller holds it),
// other stripes and other noise.
std::vector<WriterFrame> black_and_copy_frames() {
    Bytes palette(dac_bytes);
    for (int entry = 1; entry < 256; ++entry) {
        palette[size_t(3 * entry)] = uint8_t(entry % 64);
        palette[size_t(3 * entry + 1)] = uint8_t(63 - entry % 64);
        palette[size_t(3 * entry + 2)] = uint8_t(entry / 4);
    }
    auto stripes = [&](int width) {
        WriterFrame frame{Bytes(picture_bytes), palette};
        for (int i = 0; i < picture_bytes; ++i) frame.pixels[size_t(i)] = uint8_t(1 + (i % screen_width) / width);
        return frame;
    };
    std::mt19937 random(14);
    auto noise = [&] {
        WriterFrame frame{Bytes(picture_bytes), palette};
        for (uint8_t& pixel : frame.pixels) pixel = uint8_t(random());
        return frame;
    };
    return {stripes(8), WriterFrame{Bytes(picture_bytes), palette}, noise(), stripes(13), noise()};
}

std::vector<uint16_t> chunk_types(const Bytes& file) {
    std::vector<uint16_t> types;
    for (const Bytes& record : split_records(file))
        for (size_t at = 16; at + 6 <= record.size();) {
            uint32_t size = uint32_t(record[at]) | uint32_t(record[at + 1]) << 8 | uint32_t(record[at + 2]) << 16 |
                            uint32_t(record[at + 3]) << 24;
            types.push_back(uint16_t(record[at + 4] | record[at + 5] << 8));
            if (size < 6) break;
            at += size;
        }
    return types;
}

// What the window shows: the player on the stand-in's simulated clock, every picture handed to
// the front end with the refresh that first shows it.
struct Showing {
    int frame;
    int64_t refresh;
};

std::vector<Showing> window_showings(std::string path, const std::vector<WriterFrame>& frames, int64_t play_ns) {
    boot_test_machine();
    recording_front_end_press_key_at(play_ns, key_code_escape);
    std::string program = "tavrin";
    std::vector<char*> argv{program.data(), path.data(), nullptr};
    testing::internal::CaptureStdout();
    player::main(2, argv.data());
    testing::internal::GetCapturedStdout();
    std::vector<Showing> showings;
    for (const RecordedFrame& shown : recording_front_end_frames()) {
        int index = -1;
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i].pixels == shown.pixels && frames[i].palette == shown.dac) index = int(i);
        showings.push_back({index, vga_retrace_index_at(shown.time_ns)});
    }
    return showings;
}

// Program start-up: frame 1's first showing lasts one refresh, frame 2's hold takes in the timer's
// slow first period; the export starts where the loop-back record shows frame 1 again.
Expected expected_export(const std::vector<Showing>& showings, int frame_count, int loops) {
    Expected expected;
    size_t first = size_t(frame_count == 1 ? 2 : frame_count);
    size_t end = first + size_t(loops * frame_count);
    EXPECT_GT(showings.size(), end);
    if (showings.size() <= end) return expected;
    for (size_t i = first; i < end; ++i) {
        expected.frames.push_back(showings[i].frame);
        expected.refreshes.push_back(showings[i].refresh - showings[first].refresh);
    }
    expected.end_refresh = showings[end].refresh - showings[first].refresh;
    EXPECT_EQ(showings[first].frame, 0);
    EXPECT_EQ(showings[end].frame, 0);
    return expected;
}



struct ExportRun {
    int status = -1;
    std::string output, errors;
};

ExportRun export_file(const std::vector<std::string>& arguments, double seconds = 60) {
    Process process = start_process(exporter, arguments);
    ExportRun run;
    run.status = wait_for_exit(process, seconds);
    kill_process(process);
    run.output = process_output(process);
    run.errors = process_errors(process);
    return run;
}

std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}


struct FormatCase {
    std::string format;
    std::string fixture;
    int loops;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.format << ", " << c.fixture << ", " << c.loops << " loops"; }

std::string case_name(const testing::TestParamInfo<FormatCase>& info) {
    return info.param.format + "_" + info.param.fixture + "_" + std::to_string(info.param.loops) + "_loops";
}

class ExportFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(ExportFormatTest, EveryPictureOfTheLoopsAtTheRefreshThatShowsIt) {
    const FormatCase& c = GetParam();
    std::vector<WriterFrame> frames = c.fixture == "palette" ? palette_cycle_frames(12) : black_and_copy_frames();
    int16_t speed = c.fixture == "palette" ? 3 : 5;
    Bytes fli = encode_fli(frames, speed);
    if (c.fixture == "palette") {
        for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].pixels, frames[0].pixels);
    } else {
        std::vector<uint16_t> types = chunk_types(fli);
        EXPECT_NE(std::find(types.begin(), types.end(), 13), types.end()) << "no FLI_BLACK";
        EXPECT_NE(std::find(types.begin(), types.end(), 16), types.end()) << "no FLI_COPY";
    }
    std::string input = write_temporary_file("in.fli", fli);
    std::string output = temporary_directory() + "/out." + c.format;
    int frame_count = int(frames.size());
    int64_t play_ns = int64_t(c.loops + 3) * frame_count * (speed + 1) * milliseconds(15);
    Expected expected = expected_export(window_showings(input, frames, play_ns), frame_count, c.loops);

    ExportRun run = export_file({"--loops", std::to_string(c.loops), input, output});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");  // no progress bar where standard error is no terminal
    EXPECT_EQ(folder_names(temporary_directory()), (std::vector<std::string>{"in.fli", "out." + c.format}));

    Probe probed = probe(output);
    if (c.format == "mp4") {
        // Made for sharing: square pixels at 4:3, large enough for 4:2:0 colour.
        EXPECT_EQ(probed.width, 960);
        EXPECT_EQ(probed.height, 720);
        EXPECT_EQ(probed.sample_aspect_ratio, "1:1");
        expect_shareable_h264(probed);
    } else {
        EXPECT_EQ(probed.width, 320);
        EXPECT_EQ(probed.height, 200);
    }
    if (c.format == "mkv") {
        EXPECT_EQ(probed.sample_aspect_ratio, "5:6");
    }
    expect_times(c.format, output, probed, expected);

    std::vector<Rgb> decoded = ffmpeg_frames(output, probed.width, probed.height);
    ASSERT_EQ(decoded.size(), size_t(c.loops * frame_count));
    for (size_t j = 0; j < decoded.size(); ++j) {
        Rgb wanted = rgb_of(frames[size_t(expected.frames[j])]);
        if (c.format == "mp4") {
            Rgb seen = at_source_centres(decoded[j], probed.width, probed.height);
            EXPECT_EQ(beyond_mean_error(seen, wanted, mp4_mean_error_bound), "") << "frame " << j;
        } else {
            EXPECT_TRUE(decoded[j] == wanted) << "frame " << j << " is not frame " << expected.frames[j] << "'s picture";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportFormatTest,
                         testing::Values(FormatCase{"mkv", "palette", 1}, FormatCase{"mp4", "palette", 1},
                                         FormatCase{"gif", "palette", 1}, FormatCase{"apng", "palette", 1},
                                         FormatCase{"mkv", "black_copy", 2}, FormatCase{"mp4", "black_copy", 2},
                                         FormatCase{"gif", "black_copy", 2}, FormatCase{"apng", "black_copy", 2}),
                         case_name);

// What an export of `loops` loops of an animation shows, picture after picture: its frames in
// order, where a frame that repeats the one before it (a held frame) is no picture of its own.
std::vector<Rgb> intended_pictures(const ContentAnimation& animation, int loops) {
    std::vector<Rgb> pictures;
    const WriterFrame* last = nullptr;
    for (int loop = 0; loop < loops; ++loop)
        for (const WriterFrame& frame : animation.frames) {
            if (last && last->pixels == frame.pixels && last->palette == frame.palette) continue;
            pictures.push_back(rgb_of(frame));
            last = &frame;
        }
    return pictures;
}

struct ContentCase {
    std::string name;
    int frames;  // of the animation's own, from frame 1; 0 for all
};

void PrintTo(const ContentCase& c, std::ostream* out) { *out << c.name << " (" << c.frames << " frames)"; }

std::string content_case_name(const testing::TestParamInfo<ContentCase>& info) { return info.param.name; }

class RealisticGifTest : public testing::TestWithParam<ContentCase> {};

// Two loops of each, read back by ffmpeg and by Python's imaging library: every frame exact.
TEST_P(RealisticGifTest, EveryFrameShowsExactlyItsColoursInTwoDecoders) {
    ContentAnimation animation = content_animation(GetParam().name, GetParam().frames);
    std::string input = write_temporary_file("in.fli", content_fli(animation));
    std::string output = temporary_directory() + "/out.gif";
    ExportRun run = export_file({"--loops", "2", input, output});
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<Rgb> wanted = intended_pictures(animation, 2);
    std::vector<std::pair<std::string, std::vector<Rgb>>> readers = {
        {"ffmpeg", ffmpeg_frames(output, 320, 200)}, {"the imaging library", imaging_library_frames(output, 320, 200)}};
    for (const auto& [reader, frames] : readers) {
        ASSERT_EQ(frames.size(), wanted.size()) << reader;
        for (size_t j = 0; j < frames.size(); ++j)
            EXPECT_EQ(picture_difference(frames[j], wanted[j]), "") << reader << ", frame " << j + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Content, RealisticGifTest,
    testing::Values(ContentCase{"photo_pan", 6},      // all 256 entries, dithered, full-screen deltas
                    ContentCase{"water_cycle", 20},   // 16 entries turning, eight the twins of eight; at
                                                      // frame 17 the palette is frame 1's again
                    ContentCase{"plasma_cycle", 8},   // all 256 entries turning, the pixels still
                    ContentCase{"mixed_chunks", 0},   // BRUN, LC, BLACK, COPY; one entry, then all 256
                    ContentCase{"cartoon", 6},        // 14 colours, the bark's a twin of a spare entry
                    ContentCase{"sprites", 8},        // small changes over a still picture
                    ContentCase{"near_bound", 0}),    // static: the LZW table fills again and again
    content_case_name);

class RealisticMkvTest : public testing::TestWithParam<ContentCase> {};

// Two loops of each, read back by ffmpeg, which finds every slice's CRC right: every frame exact,
// the slices coded again and those kept from the frame before alike.
TEST_P(RealisticMkvTest, EveryFrameIsExactAndEverySliceSound) {
    ContentAnimation animation = content_animation(GetParam().name, GetParam().frames);
    std::string input = write_temporary_file("in.fli", content_fli(animation));
    std::string output = temporary_directory() + "/out.mkv";
    ExportRun run = export_file({"--loops", "2", input, output});
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<Rgb> wanted = intended_pictures(animation, 2), decoded = ffmpeg_frames(output, 320, 200);
    EXPECT_EQ(command_output("ffprobe -v error -err_detect crccheck -count_frames -show_entries stream=nb_read_frames "
                             "-of csv=p=0 '" + output + "' 2>&1"),
              std::to_string(wanted.size()) + "\n");
    ASSERT_EQ(decoded.size(), wanted.size());
    for (size_t j = 0; j < decoded.size(); ++j)
        EXPECT_EQ(picture_difference(decoded[j], wanted[j]), "") << "frame " << j + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Content, RealisticMkvTest,
    testing::Values(ContentCase{"photo_pan", 6},      // dithered: few runs, long codes
                    ContentCase{"water_cycle", 20},   // only the lake's slices change
                    ContentCase{"plasma_cycle", 8},   // every slice changes colour, the pixels still
                    ContentCase{"mixed_chunks", 0},   // black frames: runs the width of the picture
                    ContentCase{"cartoon", 0},        // flat colours: runs broken by edges
                    ContentCase{"sprites", 0},        // small changes over a still picture, one held
                    ContentCase{"starfield", 60},     // black with single bright pixels
                    ContentCase{"near_bound", 0}),    // static: the longest codes, escapes among them
    content_case_name);

class RealisticMp4Test : public testing::TestWithParam<ContentCase> {};

// At the size made for sharing, decoded by ffmpeg and sampled at the source pixels' centres.
TEST_P(RealisticMp4Test, EveryFrameIsWithinTheBoundAtTheSourcePixelsCentres) {
    ContentAnimation animation = content_animation(GetParam().name, GetParam().frames);
    std::string input = write_temporary_file("in.fli", content_fli(animation));
    std::string output = temporary_directory() + "/out.mp4";
    ExportRun run = export_file({input, output});
    ASSERT_EQ(run.status, 0) << run.errors;
    Probe probed = probe(output);
    expect_shareable_h264(probed);
    ASSERT_EQ(probed.width, 960);
    ASSERT_EQ(probed.height, 720);
    std::vector<Rgb> wanted = intended_pictures(animation, 1), decoded = ffmpeg_frames(output, 960, 720);
    ASSERT_EQ(decoded.size(), wanted.size());
    for (size_t j = 0; j < decoded.size(); ++j)
        EXPECT_EQ(beyond_mean_error(at_source_centres(decoded[j], 960, 720), wanted[j], mp4_mean_error_bound), "")
            << "frame " << j + 1;
}

INSTANTIATE_TEST_SUITE_P(Content, RealisticMp4Test,
                         testing::Values(ContentCase{"photo_pan", 6}, ContentCase{"water_cycle", 8},
                                         ContentCase{"plasma_cycle", 12}, ContentCase{"mixed_chunks", 0},
                                         ContentCase{"cartoon", 6}, ContentCase{"near_bound", 0}),
                         content_case_name);

// --size keeps its meaning for .mp4: square pixels at any even size, the VGA's own at 320 x 200.
TEST(ExportTest, AnMp4TakesTheSizeAskedFor) {
    std::string input = write_temporary_file("in.fli", encode_fli(palette_cycle_frames(3), 2));
    struct Sized {
        std::string size, aspect;
    };
    for (const Sized& sized : {Sized{"640x480", "1:1"}, Sized{"320x200", "5:6"}}) {
        std::string output = temporary_directory() + "/" + sized.size + ".mp4";
        ExportRun run = export_file({"--size", sized.size, input, output});
        ASSERT_EQ(run.status, 0) << run.errors;
        Probe probed = probe(output);
        EXPECT_EQ(std::to_string(probed.width) + "x" + std::to_string(probed.height), sized.size);
        EXPECT_EQ(probed.sample_aspect_ratio, sized.aspect) << sized.size;
        expect_shareable_h264(probed);
    }
}

// An APNG delay is a fraction of two 16-bit terms: a hold of n refreshes is n x 500 / 35,043 s
// exactly while n x 500 fits, up to 131 refreshes (1.87 s); past that, the nearest fraction.
TEST(ExportTest, AnApngHoldsExactlyUpTo131Refreshes) {
    std::set<int64_t> holds;
    for (int16_t speed : {131, 132, 133}) {
        std::vector<WriterFrame> frames = palette_cycle_frames(2);
        std::string input = write_temporary_file("slow.fli", encode_fli(frames, speed));
        std::string output = temporary_directory() + "/slow" + std::to_string(speed) + ".apng";
        int64_t play_ns = int64_t(5) * 2 * (speed + 1) * milliseconds(15);
        Expected expected = expected_export(window_showings(input, frames, play_ns), 2, 2);
        ASSERT_EQ(export_file({"--loops", "2", input, output}).status, 0);
        std::vector<std::pair<int64_t, int64_t>> delays = apng_delays(output);
        ASSERT_EQ(delays.size(), expected.refreshes.size());
        for (size_t j = 0; j < delays.size(); ++j) {
            int64_t end = j + 1 < delays.size() ? expected.refreshes[j + 1] : expected.end_refresh;
            int64_t hold = end - expected.refreshes[j];
            holds.insert(hold);
            double seconds = double(delays[j].first) / double(delays[j].second);
            if (hold <= 131) {
                EXPECT_EQ(delays[j].first * refresh_denominator, delays[j].second * refresh_numerator * hold) << "speed " << speed;
            } else {
                EXPECT_NEAR(seconds, seconds_of(hold), 1e-6) << "speed " << speed;
            }
        }
    }
    EXPECT_TRUE(holds.count(131) && *holds.rbegin() > 131) << "the holds miss the bound: " << *holds.begin() << " to " << *holds.rbegin();
}

// At speed 0 or below frames follow one another as fast as they are read, each decoded from the
// start of a retrace: each frame is shown, and recorded, for one refresh.
TEST(ExportTest, AtSpeedZeroOrBelowEachFrameIsHeldOneRefresh) {
    std::vector<WriterFrame> frames = palette_cycle_frames(12);
    for (int16_t speed : {0, -3}) {
        std::string input = write_temporary_file("fast.fli", encode_fli(frames, speed));
        std::string output = temporary_directory() + "/fast" + std::to_string(speed) + ".mkv";
        ASSERT_EQ(export_file({"--loops", "2", input, output}).status, 0);
        Probe probed = probe(output);
        std::vector<Rgb> decoded = ffmpeg_frames(output, 320, 200);
        ASSERT_EQ(decoded.size(), 2 * frames.size()) << "speed " << speed;
        ASSERT_EQ(probed.pts.size(), decoded.size());
        for (size_t j = 0; j < decoded.size(); ++j) {
            EXPECT_TRUE(decoded[j] == rgb_of(frames[j % frames.size()])) << "speed " << speed << ", picture " << j;
            EXPECT_LE(std::fabs(double(probed.pts[j]) - 1000 * seconds_of(int64_t(j))), 0.5) << "speed " << speed << ", picture " << j;
        }
    }
}

// A one-frame file never changes the picture, so the window's pictures cannot count its loops:
// each is one hold of its speed in ticks of 16,962 / 1,193,182 s, met on a refresh.
TEST(ExportTest, AOneFrameFileIsOnePictureHeldForItsLoops) {
    std::string input = write_temporary_file("one.fli", encode_fli(palette_cycle_frames(1), 6));
    for (int loops : {1, 3}) {
        std::string output = temporary_directory() + "/one" + std::to_string(loops) + ".mp4";
        ASSERT_EQ(export_file({"--loops", std::to_string(loops), input, output}).status, 0);
        Probe probed = probe(output);
        ASSERT_EQ(probed.pts.size(), 1u);
        EXPECT_EQ(probed.durations[0] % refresh_numerator, 0);
        double held = double(probed.durations[0]) / refresh_denominator;
        EXPECT_NEAR(held, loops * 6 * 16'962.0 / 1'193'182, 1000 / 70'086.0) << loops << " loops";
    }
}

// Single pixels in black and white, for the areas the scaler gives each.
WriterFrame checkerboard() {
    WriterFrame frame{Bytes(picture_bytes), Bytes(dac_bytes)};
    for (int i = 0; i < 3; ++i) frame.palette[size_t(3 + i)] = 63;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) frame.pixels[size_t(y * screen_width + x)] = uint8_t((x + y) % 2);
    return frame;
}

// The pixels of `shown` whose colour is farther from `wanted`'s than the nearest of the 6-bit
// palette's colours.
size_t farther_than_nearest(const Rgb& shown, const Rgb& wanted, const Bytes& palette) {
    auto distance = [](const uint8_t* a, const uint8_t* b) {
        int sum = 0;
        for (int c = 0; c < 3; ++c) sum += (a[c] - b[c]) * (a[c] - b[c]);
        return sum;
    };
    Rgb colours;
    for (uint8_t value : palette) colours.push_back(widened(value));
    std::map<uint32_t, int> nearest;  // by wanted colour: the distance of the nearest
    size_t farther = 0;
    for (size_t p = 0; p < shown.size(); p += 3) {
        uint32_t key = uint32_t(wanted[p] << 16 | wanted[p + 1] << 8 | wanted[p + 2]);
        if (!nearest.count(key)) {
            int best = std::numeric_limits<int>::max();
            for (size_t i = 0; i < colours.size(); i += 3) best = std::min(best, distance(&colours[i], &wanted[p]));
            nearest[key] = best;
        }
        farther += distance(&shown[p], &wanted[p]) > nearest[key];
    }
    return farther;
}

TEST(ExportTest, ScaledPicturesAreTheAreaScalersWithSquarePixels) {
    std::vector<WriterFrame> frames = black_and_copy_frames();
    frames.push_back(checkerboard());
    std::string input = write_temporary_file("in.fli", encode_fli(frames, 2));
    std::vector<Rgb> scaled;  // by the .mkv, which is lossless
    for (std::string format : {"mkv", "apng", "gif"}) {
        std::string output = temporary_directory() + "/scaled." + format;
        ASSERT_EQ(export_file({"--size", "333x250", input, output}).status, 0) << format;
        Probe probed = probe(output);
        EXPECT_EQ(probed.width, 333);
        EXPECT_EQ(probed.height, 250);
        if (format == "mkv") {
            EXPECT_EQ(probed.sample_aspect_ratio, "1:1");
        }
        std::vector<Rgb> decoded = ffmpeg_frames(output, 333, 250);
        ASSERT_EQ(decoded.size(), frames.size()) << format;
        for (size_t j = 0; j < decoded.size(); ++j) {
            const WriterFrame& source = frames[j];
            if (format == "gif") {
                // More colours than a palette holds: every pixel takes the colour of the frame's
                // own palette nearest to the scaler's (the lossless .mkv's), by the sum of the
                // squared differences of its channels.
                EXPECT_EQ(farther_than_nearest(decoded[j], scaled[j], source.palette), 0u) << "frame " << j;
                continue;
            }
            if (format == "mkv") scaled.push_back(decoded[j]);
            for (int channel = 0; channel < 3; ++channel) {
                ChannelImage image{333, 250, {}};
                std::vector<uint8_t> wanted;
                for (size_t p = size_t(channel); p < decoded[j].size(); p += 3) image.values.push_back(decoded[j][p]);
                for (uint8_t index : source.pixels) wanted.push_back(widened(source.palette[size_t(3 * index + channel)]));
                EXPECT_EQ(unfaithful_pixels(image, wanted), "") << format << " frame " << j << " channel " << channel;
                if (j + 1 == decoded.size()) {
                    EXPECT_EQ(uneven_checkerboard(image), "") << format << " channel " << channel;
                }
            }
        }
    }
}

struct BadInput {
    std::string name;
    int status;
    std::string message;  // NAME stands for the input's path
};

// The player's own words and status; nothing written, and a file already under OUT's name kept.
TEST(ExportTest, ABadInputGetsThePlayersMessageAndStatusAndNothingIsWritten) {
    Bytes good = encode_fli(palette_cycle_frames(6), 2);
    std::vector<Bytes> records = split_records(good);
    Bytes damaged(good.begin(), good.begin() + 128);
    for (size_t i = 0; i < records.size(); ++i) {
        Bytes record = records[i];
        if (i == 3) record[2] = 0x01;  // size 65,536 and more: larger than the frame buffer
        append(damaged, record);
    }
    Bytes bad_magic = good;
    bad_magic[128 + records[0].size() + records[1].size() + 4] ^= 0xFF;
    std::vector<std::pair<BadInput, Bytes>> cases = {
        {{"missing.fli", 1, "Couldn't find NAME\n"}, {}},
        {{"text.fli", 1, "NAME doesn't seem to be a FLI file, sorry\n"}, Bytes(300, 'x')},
        {{"damaged.fli", 255, "File NAME appears to be damaged\n"}, damaged},
        {{"bad_magic.fli", 255, "Bad magic! Not a FLI frame\n"}, bad_magic},
        {{"cut.fli", 255, "Couldn't read all of NAME\n\n"}, Bytes(good.begin(), good.begin() + long(good.size() / 2))},
    };
    for (const auto& [bad, bytes] : cases) {
        for (std::string format : {"mkv", "gif"}) {
            std::string folder = temporary_directory() + "/" + bad.name + "." + format;
            fs::create_directories(folder);
            std::string input = folder + "/" + bad.name;
            if (!bytes.empty()) {
                ASSERT_TRUE(write_file(input, bytes));
            }
            std::string output = folder + "/out." + format;
            ASSERT_TRUE(write_file(output, Bytes{'o', 'l', 'd'}));
            ExportRun run = export_file({input, output});
            std::string message = bad.message;
            for (size_t at; (at = message.find("NAME")) != std::string::npos;) message.replace(at, 4, input);
            EXPECT_EQ(run.status, bad.status) << bad.name;
            EXPECT_EQ(run.output, message) << bad.name;
            EXPECT_EQ(file_bytes(output), (Bytes{'o', 'l', 'd'})) << bad.name;
            std::vector<std::string> wanted{"out." + format};
            if (!bytes.empty()) wanted.push_back(bad.name);
            std::sort(wanted.begin(), wanted.end());
            EXPECT_EQ(folder_names(folder), wanted) << bad.name;
        }
    }
}

TEST(ExportTest, BadArgumentsGetTheUsageLineAndStatusTwo) {
    std::string input = write_temporary_file("in.fli", encode_fli(palette_cycle_frames(3), 2));
    std::string folder = temporary_directory();
    fs::create_directories(folder + "/a_folder.mkv");
    std::vector<std::vector<std::string>> cases = {
        {},
        {input},
        {input, folder + "/out.avi"},
        {input, folder + "/out"},
        {input, folder + "/out.mkv", "extra.mkv"},
        {"--loops", "0", input, folder + "/out.mkv"},
        {"--loops", "two", input, folder + "/out.mkv"},
        {"--loops"},
        {"--size", "320", input, folder + "/out.mkv"},
        {"--size", "0x200", input, folder + "/out.mkv"},
        {"--speed", "2", input, folder + "/out.mkv"},
        {input, folder + "/no_such_folder/out.mkv"},
        {input, folder + "/a_folder.mkv"},
        {"--size", "333x250", input, folder + "/out.mp4"},
        {"--size", "640x481", input, folder + "/out.mp4"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::string shown;
        for (const std::string& a : arguments) shown += a + " ";
        ExportRun run = export_file(arguments);
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_NE(run.errors.find("\nusage: tavrin-export [--loops N] [--size WxH] IN.fli OUT"), std::string::npos)
            << shown << run.errors;
        EXPECT_EQ(run.output, "") << shown;
        EXPECT_EQ(folder_names(folder), (std::vector<std::string>{"a_folder.mkv", "in.fli"})) << shown;
    }
}

// The last step fails: by the time the whole file is written, a folder that is not empty stands
// under OUT's name, so the part file cannot be renamed. IN is a FIFO, written only once the
// exporter has made its part file and the folder is in place.
TEST(ExportTest, AnOutThatCannotBeTakenAtTheEndIsStatusTwoAndLeavesNoPartFile) {
    std::string folder = temporary_directory();
    std::string input = folder + "/in.fli", output = folder + "/out.gif";
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    Process process = start_process(exporter, {input, output});
    bool part_seen = false;
    for (int i = 0; i < 500 && !part_seen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const std::string& name : folder_names(folder)) part_seen |= name.rfind("out.gif.part-", 0) == 0;
    }
    ASSERT_TRUE(part_seen);
    fs::create_directories(output);
    ASSERT_TRUE(write_file(output + "/kept", Bytes{'k'}));
    ASSERT_TRUE(write_file(input, encode_fli(palette_cycle_frames(3), 2)));
    int status = wait_for_exit(process, 30);
    kill_process(process);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(process_errors(process), "tavrin-export: cannot write " + output + ": Is a directory\n");
    EXPECT_EQ(folder_names(folder), (std::vector<std::string>{"in.fli", "out.gif"}));
    EXPECT_EQ(folder_names(output), std::vector<std::string>{"kept"});
}

// Stopped from outside half way, the exporter removes what it was writing.
TEST(ExportTest, ASignalHalfWayLeavesNothingBehind) {
    std::string input = write_temporary_file("in.fli", encode_fli(palette_cycle_frames(12), 1));
    std::string folder = temporary_directory();
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        Process process = start_process(exporter, {"--loops", "100000", input, folder + "/out.mkv"});
        bool part_seen = false;
        for (int i = 0; i < 500 && !part_seen; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (const std::string& name : folder_names(folder)) part_seen |= name.rfind("out.mkv.part-", 0) == 0;
        }
        EXPECT_TRUE(part_seen);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(process.pid, signal_number);
        EXPECT_EQ(wait_for_exit(process, 10), 128 + signal_number);
        kill_process(process);
        EXPECT_EQ(folder_names(folder), (std::vector<std::string>{"in.fli"})) << "signal " << signal_number;
    }
}

// Writes the bytes into the FIFO once a reader has it open; false when none came within 5 s.
bool write_to_reader(const std::string& fifo, const Bytes& bytes) {
    int fd = -1;
    for (int i = 0; i < 250 && fd < 0; ++i) {
        fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (fd < 0) return false;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size_t put = 0;
    for (ssize_t n; put < bytes.size() && (n = write(fd, bytes.data() + put, bytes.size() - put)) > 0;) put += size_t(n);
    close(fd);
    return put == bytes.size();
}

// Started with HUP and INT ignored, as nohup and a shell's background job start it, the exporter
// keeps them ignored: sent while it waits for its input (a FIFO nobody writes yet), they change
// nothing, and the file is finished once the input comes. Each shell prints the exporter's pid.
TEST(ExportTest, SignalsIgnoredWhenItStartedStayIgnoredAndTheFileIsFinished) {
    struct Parent {
        const char* what;
        const char* shell;  // $0 the exporter, $1 IN, $2 OUT
    };
    const Parent parents[] = {
        {"trap", "trap '' HUP INT; \"$0\" \"$1\" \"$2\" & echo $!; wait $!"},
        {"nohup", "nohup \"$0\" \"$1\" \"$2\" & echo $!; wait $!"},
    };
    Bytes animation = encode_fli(palette_cycle_frames(3), 2);
    for (const Parent& parent : parents) {
        std::string folder = temporary_directory() + "/" + parent.what;
        fs::create_directory(folder);
        std::string input = folder + "/in.fli", output = folder + "/out.gif";
        ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
        Process shell = start_process("/bin/bash", {"-c", parent.shell, exporter, input, output});
        pid_t exporting = 0;
        for (int i = 0; i < 250 && exporting <= 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            exporting = std::atoi(process_output(shell).c_str());
        }
        ASSERT_GT(exporting, 0) << parent.what;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(exporting, SIGHUP);
        kill(exporting, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(wait_for_exit(shell, 0.1), -1) << parent.what << ": it ended on a signal it was started ignoring";
        EXPECT_TRUE(write_to_reader(input, animation)) << parent.what;
        EXPECT_EQ(wait_for_exit(shell, 30), 0) << parent.what << ": " << process_errors(shell);
        kill(exporting, SIGKILL);  // a process of this test that failed to end
        kill_process(shell);
        EXPECT_TRUE(fs::exists(output)) << parent.what;
        EXPECT_EQ(ffmpeg_frames(output, screen_width, screen_height).size(), 3u) << parent.what;
    }
}

// A terminal on standard error gets a bar of frames done, lead-in before the recording included.
TEST(ExportTest, ATerminalGetsAProgressBar) {
    std::string input = write_temporary_file("in.fli", encode_fli(palette_cycle_frames(12), 2));
    std::string output = temporary_directory() + "/out.gif";
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(exporter.c_str(), exporter.c_str(), "--loops", "2", input.c_str(), output.c_str(), nullptr);
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, size_t(n));
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_NE(shown.find("\r["), std::string::npos) << shown;
    EXPECT_NE(shown.find("] 36/36 frames"), std::string::npos) << shown;
    EXPECT_TRUE(fs::exists(output));
}

}  // namespace
