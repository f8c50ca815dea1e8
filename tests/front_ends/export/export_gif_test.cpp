// The exporter's GIF writer on its own, read back by ffmpeg and by Python's imaging library: LZW
// codes that widen and a table that fills exactly where a decoder expects, runs of one entry,
// holds longer than a GIF delay can say, pictures whose colours do not change, and a file that
// cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "front_ends/export/export_gif.h"
#include "tests/support/frame_readers.h"
#include "tests/support/test_machine.h"

namespace {

constexpr uint32_t background = 0x0A141E;

// Entry 0 the background; entries 1 to 255 each a colour of its own.
std::vector<uint32_t> test_palette() {
    std::vector<uint32_t> palette(256, background);
    for (uint32_t i = 1; i < 256; ++i) palette[i] = i << 16 | (255 - i) << 8 | (i * 7 & 255);
    return palette;
}

// The entries 1 to k in an order where no two neighbours come twice (a de Bruijn sequence of
// pairs): the LZW encoder finds no string longer than one pixel, and gives out one code a pixel.
std::vector<uint8_t> pairs_once(int k) {
    std::vector<uint8_t> out;
    for (int a = 1; a <= k; ++a) {
        out.push_back(uint8_t(a));
        for (int b = a + 1; b <= k; ++b) out.insert(out.end(), {uint8_t(a), uint8_t(b)});
    }
    return out;
}

struct Written {
    int width, height;
    std::vector<RgbFrame> pictures;  // what each frame shows
};

RgbFrame rgb_of(const std::vector<uint8_t>& indices, const std::vector<uint32_t>& palette) {
    RgbFrame out;
    for (uint8_t index : indices)
        for (int shift : {16, 8, 0}) out.push_back(uint8_t(palette[index] >> shift));
    return out;
}

void expect_read_back(const std::string& path, const Written& written, const std::string& what) {
    std::vector<std::pair<std::string, std::vector<RgbFrame>>> readers = {
        {"ffmpeg", ffmpeg_frames(path, written.width, written.height)},
        {"the imaging library", imaging_library_frames(path, written.width, written.height)}};
    for (const auto& [reader, frames] : readers) {
        ASSERT_EQ(frames.size(), written.pictures.size()) << reader << ", " << what;
        for (size_t j = 0; j < frames.size(); ++j)
            EXPECT_TRUE(frames[j] == written.pictures[j]) << reader << ", " << what << ", frame " << j + 1;
    }
}

// For each colour count k = 2^b - 1 (b bits a code at the start), frames whose rows hold the
// first w entries of pairs_once(k): w codes, the last emitted when the next free code is at, one
// below and one above each power of two up to the full table of 4,096 codes, and past it.
TEST(ExportGifTest, CodesWidenAndTheTableStartsAgainWhereDecodersExpect) {
    std::vector<uint32_t> palette = test_palette();
    for (int bits = 1; bits <= 8; ++bits) {
        int k = (1 << bits) - 1;
        std::vector<uint8_t> sequence = pairs_once(k);
        int first_free = (1 << std::max(bits, 2)) + 2;
        std::vector<int> widths{1};
        if (sequence.size() > 1) widths.push_back(2);
        for (int power = std::max(bits, 2) + 1; power <= 12; ++power)
            for (int w : {(1 << power) - first_free, (1 << power) - first_free + 1, (1 << power) - first_free + 2})
                if (w > 2 && w <= int(sequence.size())) widths.push_back(w);
        if (bits == 8) widths.insert(widths.end(), {4093, 4094, 4095, 4400});
        Written written{*std::max_element(widths.begin(), widths.end()) + 1, int(widths.size()), {}};
        std::vector<uint8_t> canvas(size_t(written.width) * size_t(written.height), 0);
        std::string path = temporary_directory() + "/codes" + std::to_string(bits) + ".gif";
        std::string error;
        ASSERT_TRUE(export_gif_open(path, written.width, written.height, error)) << error;
        ASSERT_TRUE(export_gif_add(canvas.data(), palette.data(), 5, error)) << error;
        written.pictures.push_back(rgb_of(canvas, palette));
        for (size_t row = 0; row < widths.size(); ++row) {
            std::copy(sequence.begin(), sequence.begin() + widths[row], canvas.begin() + long(row * size_t(written.width)));
            ASSERT_TRUE(export_gif_add(canvas.data(), palette.data(), 5, error)) << error;
            written.pictures.push_back(rgb_of(canvas, palette));
        }
        ASSERT_TRUE(export_gif_finish(error)) << error;
        expect_read_back(path, written, std::to_string(bits) + " bits");
    }
}

// Runs of one entry are coded by their lengths: runs of every length from 1 to a few hundred, of
// 1, 3 and 200 entries, in frames long enough that the table fills and starts again several times,
// some of those times in the middle of a run; the first frame starts with a run, and every frame
// changes every pixel's colour.
TEST(ExportGifTest, RunsOfOneEntryOfEveryLengthComeBackExactly) {
    std::vector<uint32_t> palette = test_palette();
    std::mt19937 random(11);
    Written written{400, 150, {}};
    std::string path = temporary_directory() + "/runs.gif", error;
    ASSERT_TRUE(export_gif_open(path, written.width, written.height, error)) << error;
    struct Entries {
        int first, count;
    };
    const Entries frames[] = {{1, 1}, {10, 3}, {50, 200}, {20, 3}};  // no entry in two frames running
    for (size_t frame = 0; frame < std::size(frames); ++frame) {
        std::vector<uint8_t> canvas;
        size_t longest = frame % 2 ? 40 : 400;
        while (canvas.size() < size_t(written.width) * size_t(written.height)) {
            uint8_t entry = uint8_t(frames[frame].first + int(random() % unsigned(frames[frame].count)));
            canvas.insert(canvas.end(), 1 + random() % longest, entry);
        }
        canvas.resize(size_t(written.width) * size_t(written.height));
        ASSERT_TRUE(export_gif_add(canvas.data(), palette.data(), 5, error)) << error;
        written.pictures.push_back(rgb_of(canvas, palette));
    }
    ASSERT_TRUE(export_gif_finish(error)) << error;
    expect_read_back(path, written, "runs");
}

// Frames whose entries stay where they were while the palette changes under them: one entry,
// then more entries than the writer looks for eight pixels at a time, then one entry's colour
// moved to another entry while its pixels move with it (they keep their colour).
TEST(ExportGifTest, PaletteChangesUnderUnchangedEntriesShowInEveryPixelTheyReach) {
    std::vector<uint32_t> palette = test_palette();
    std::mt19937 random(5);
    Written written{64, 8, {}};
    std::vector<uint8_t> canvas(size_t(written.width) * size_t(written.height));
    for (uint8_t& entry : canvas) entry = uint8_t(1 + random() % 20);
    std::string path = temporary_directory() + "/palettes.gif", error;
    ASSERT_TRUE(export_gif_open(path, written.width, written.height, error)) << error;
    auto add = [&] {
        ASSERT_TRUE(export_gif_add(canvas.data(), palette.data(), 5, error)) << error;
        written.pictures.push_back(rgb_of(canvas, palette));
    };
    add();
    palette[5] = 0x102030;
    add();
    for (int entry = 1; entry <= 12; ++entry) palette[size_t(entry)] ^= 0x808080;
    add();
    palette[30] = palette[7];
    std::replace(canvas.begin(), canvas.end(), uint8_t(7), uint8_t(30));
    palette[3] = 0x405060;
    add();
    ASSERT_TRUE(export_gif_finish(error)) << error;
    expect_read_back(path, written, "palette changes");
}

// 65,535 centiseconds is the longest delay: a longer hold goes on in frames that change nothing,
// as does a picture whose entries change while its colours do not.
TEST(ExportGifTest, LongHoldsAndUnchangedColoursAreFramesThatChangeNothing) {
    std::vector<uint32_t> palette = test_palette(), swapped = palette;
    std::swap(swapped[1], swapped[2]);
    std::vector<uint8_t> first(64, 1), same_colours(64, 2);
    first[5] = 3;
    same_colours[5] = 3;
    std::string path = temporary_directory() + "/holds.gif", error;
    ASSERT_TRUE(export_gif_open(path, 8, 8, error)) << error;
    ASSERT_TRUE(export_gif_add(first.data(), palette.data(), 140'000, error)) << error;
    ASSERT_TRUE(export_gif_add(same_colours.data(), swapped.data(), 7, error)) << error;
    ASSERT_TRUE(export_gif_finish(error)) << error;
    EXPECT_EQ(imaging_library_durations(path), (std::vector<double>{655'350, 655'350, 89'300, 70}));
    RgbFrame picture = rgb_of(first, palette);
    expect_read_back(path, {8, 8, {picture, picture, picture, picture}}, "holds");
}

TEST(ExportGifTest, AFileThatCannotBeWrittenIsAnError) {
    std::string error;
    ASSERT_TRUE(export_gif_open("/dev/full", 320, 200, error)) << error;
    std::vector<uint8_t> noise(64'000);
    std::iota(noise.begin(), noise.end(), 0);
    std::vector<uint32_t> palette = test_palette();
    bool written = export_gif_add(noise.data(), palette.data(), 5, error) && export_gif_finish(error);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "No space left on device");
    export_gif_abandon();
    EXPECT_FALSE(export_gif_open(temporary_directory() + "/no/such/folder.gif", 8, 8, error));
    EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
