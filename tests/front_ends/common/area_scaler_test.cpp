// The area scaler on its own: outputs compared with nearest neighbour at whole multiples, and
// with what area scaling promises at every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "front_ends/common/area_scaler.h"
#include "machine/vga.h"
#include "tests/support/scaled_picture.h"

namespace {

// Output width and height of one test case, passed as the gtest parameter and printed by the
// operator below when a check fails.
struct Size {
    int width, height;
};

std::ostream& operator<<(std::ostream& out, const Size& size) { return out << size.width << "x" << size.height; }

// Names each parameterised case after its size, such as 1280x800, so a failing case shows which
// size it was.
std::string size_name(const testing::TestParamInfo<Size>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// One palette index per source pixel (picture_bytes of them, laid out screen_width per row) and a
// 256-entry table of 32-bit colours that the indices select.
struct Picture {
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> palette;
};

// Index (x + y) & 1 alternates between palette entry 0, left at zero, and entry 1, all ones, so
// every pixel differs from its four neighbours in all four channels.
Picture checkerboard() {
    Picture picture{std::vector<uint8_t>(picture_bytes), std::vector<uint32_t>(256, 0)};
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) picture.pixels[size_t(y * screen_width + x)] = uint8_t((x + y) & 1);
    picture.palette[1] = 0xFFFFFFFF;
    return picture;
}

// Neighbours differ in every channel, and the four channels differ from each other.
Picture varied(int seed) {
    Picture picture{std::vector<uint8_t>(picture_bytes), std::vector<uint32_t>(256)};
    // Index mixes x, y and the seed with different multipliers, then shifts right by three and
    // keeps the low byte, so different seeds give different index patterns.
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            picture.pixels[size_t(y * screen_width + x)] = uint8_t((x * 37 + y * 101 + seed) * 73 >> 3);
    // Each palette entry takes the next state of a linear congruential generator started from the
    // seed, so all four bytes of the colours vary.
    uint32_t state = 0x9E3779B9u + uint32_t(seed);
    for (uint32_t& colour : picture.palette) {
        state = state * 1664525u + 1013904223u;
        colour = state;
    }
    return picture;
}

// Draws into a buffer whose pitch equals the width in pixels, so results compare element by
// element with other tight buffers and with nearest().
std::vector<uint32_t> scaled(const AreaScaler& scaler, const Picture& picture) {
    std::vector<uint32_t> out(size_t(scaler.width) * size_t(scaler.height));
    area_scaler_draw(scaler, picture.pixels.data(), picture.palette.data(), out.data(),
                     size_t(scaler.width));
    return out;
}

// Byte channel of each output colour, channel 0 being the lowest, in row order; size must be the
// scaler's own size for the image to be laid out right.
ChannelImage channel_of(const std::vector<uint32_t>& out, const Size& size, int channel) {
    ChannelImage image{size.width, size.height, {}};
    for (uint32_t colour : out) image.values.push_back(uint8_t(colour >> (8 * channel)));
    return image;
}

// The same byte of each source pixel's colour, looked up through the palette, for comparison with
// channel_of on the output.
std::vector<uint8_t> source_channel(const Picture& picture, int channel) {
    std::vector<uint8_t> values;
    for (uint8_t index : picture.pixels) values.push_back(uint8_t(picture.palette[index] >> (8 * channel)));
    return values;
}

// The window's scaling before this one: the source pixel under each output pixel's centre.
std::vector<uint32_t> nearest(const Size& size, const Picture& picture) {
    std::vector<uint32_t> out;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            // Floor of (x + 0.5) * screen_width / width in integers; for width 640, x = 2 gives
            // 1600 / 1280 = 1 and x = 3 gives 2240 / 1280 = 1, so output pixels 2 and 3 both show
            // source column 1.
            int sx = (2 * x + 1) * screen_width / (2 * size.width), sy = (2 * y + 1) * screen_height / (2 * size.height);
            out.push_back(picture.palette[picture.pixels[size_t(sy * screen_width + sx)]]);
        }
    return out;
}

class WholeMultiples : public testing::TestWithParam<Size> {};

// At a whole multiple every output pixel lies inside a single source pixel, so area scaling must
// give exactly the nearest-neighbour colours.
TEST_P(WholeMultiples, AreTheNearestNeighbourPicture) {
    Size size = GetParam();
    AreaScaler scaler;
    area_scaler_build(scaler, size.width, size.height);
    Picture picture = varied(3);
    EXPECT_TRUE(scaled(scaler, picture) == nearest(size, picture));
}

// The multiple may differ between axes: 960x1000 is three across and five down, 1600x1200 five and
// six, 3200x2400 ten and twelve.
INSTANTIATE_TEST_SUITE_P(Sizes, WholeMultiples,
                         testing::Values(Size{320, 200}, Size{640, 400}, Size{1280, 800}, Size{1600, 1200},
                                         Size{960, 1000}, Size{3200, 2400}),
                         size_name);

class AnySize : public testing::TestWithParam<Size> {
protected:
    // The scaler is built afresh from the size parameter before each test body runs.
    void SetUp() override { area_scaler_build(scaler, GetParam().width, GetParam().height); }
    AreaScaler scaler;
};

TEST_P(AnySize, ShowsPixelsInsideOneSourcePixelExactlyAndMixesTheOthersBetweenTheirNeighbours) {
    // Two seeds, so each channel check runs on two different pictures and palettes.
    for (int seed : {0, 1}) {
        Picture picture = varied(seed);
        std::vector<uint32_t> out = scaled(scaler, picture);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(unfaithful_pixels(channel_of(out, GetParam(), channel), source_channel(picture, channel)), "")
                << "channel " << channel << " seed " << seed;
    }
}

// Rows start at every alignment; nothing between the rows is written.
TEST_P(AnySize, DrawsIntoAWiderAreaLeavingTheRestAlone) {
    Picture picture = varied(2);
    std::vector<uint32_t> tight = scaled(scaler, picture);
    // With the one-word offset and a pitch seven past the width, row y starts at word 1 + y *
    // (width + 7), and the seven words after each row, plus wide[0], must keep the marker.
    size_t pitch = size_t(scaler.width) + 7;
    constexpr uint32_t untouched = 0x5A5A5A5A;
    std::vector<uint32_t> wide(pitch * size_t(scaler.height) + 1, untouched);
    area_scaler_draw(scaler, picture.pixels.data(), picture.palette.data(), wide.data() + 1, pitch);
    int wrong = wide[0] != untouched ? 1 : 0;
    for (size_t y = 0; y < size_t(scaler.height); ++y)
        for (size_t x = 0; x < pitch; ++x) {
            // Columns inside the width must match the tight drawing; the columns between rows must
            // still hold the marker.
            uint32_t expected = x < size_t(scaler.width) ? tight[y * size_t(scaler.width) + x] : untouched;
            wrong += wide[1 + y * pitch + x] != expected ? 1 : 0;
        }
    EXPECT_EQ(wrong, 0);
}

// A frame that changed some source rows is redrawn in the output rows that show them.
TEST_P(AnySize, RedrawingTheRowsThatShowChangedSourceRowsGivesTheWholeNewPicture) {
    struct Change {
        int first, end;
    };
    // Top row, one inner row, a band of 41 rows, row 199, and rows 0 to 200 at once.
    for (Change change : {Change{0, 1}, Change{57, 58}, Change{100, 141}, Change{199, 200}, Change{0, 200}}) {
        Picture before = varied(0), after = before;
        // Adding one to each index in the changed rows (255 wraps to 0) changes their colours and
        // leaves every other row as before.
        for (int i = change.first * screen_width; i < change.end * screen_width; ++i)
            after.pixels[size_t(i)] = uint8_t(after.pixels[size_t(i)] + 1);
        std::vector<uint32_t> out = scaled(scaler, before);
        int first_row = 0, end_row = 0;
        // Maps the changed source rows [first, end) to the output rows [first_row, end_row) drawn
        // from them; only those are redrawn over the old picture, so a range that misses an
        // affected output row leaves old colours and fails the comparison.
        area_scaler_rows_showing(scaler, change.first, change.end, first_row, end_row);
        area_scaler_draw_rows(scaler, after.pixels.data(), after.palette.data(), out.data(),
                              size_t(scaler.width), first_row, end_row);
        EXPECT_TRUE(out == scaled(scaler, after)) << "source rows " << change.first << " to " << change.end;
    }
}

// Whole multiples, 4:3 sizes that are not (the common windows) and other shapes.
const Size at_least_the_source[] = {{320, 200},  {1600, 1200}, {1280, 960}, {1400, 1050}, {1024, 768}, {1920, 1440},
                                    {533, 400},  {666, 500},   {2880, 2160}, {1000, 300}, {321, 201},  {4999, 211}};
// Pictures smaller than the source: an output pixel covers more than two source pixels.
const Size smaller_than_the_source[] = {{200, 150}, {101, 63}, {1, 1}};

INSTANTIATE_TEST_SUITE_P(AtLeastTheSource, AnySize, testing::ValuesIn(at_least_the_source), size_name);
INSTANTIATE_TEST_SUITE_P(SmallerThanTheSource, AnySize, testing::ValuesIn(smaller_than_the_source), size_name);

// Shares AnySize's scaler setup but is instantiated only with at_least_the_source.
class AtLeastTheSource : public AnySize {};

// Measured on the output alone: each source pixel's area is read back from a checkerboard.
TEST_P(AtLeastTheSource, GivesEverySourcePixelTheSameAreaInEveryChannel) {
    std::vector<uint32_t> out = scaled(scaler, checkerboard());
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ(uneven_checkerboard(channel_of(out, GetParam(), channel)), "") << "channel " << channel;
}

INSTANTIATE_TEST_SUITE_P(Sizes, AtLeastTheSource, testing::ValuesIn(at_least_the_source), size_name);

// Each output pixel's weight of the source pixel after the one it starts in is the part of it
// that lies past that source pixel's end, rounded to the nearest 256th: found here from the
// pixel's ends in floating point. A pixel that lies (within half a 256th) wholly in one source
// pixel is that source pixel's.
std::string misweighed_taps(const std::vector<AreaTap>& taps, int sources) {
    int outputs = int(taps.size());
    for (int k = 0; k < outputs; ++k) {
        double start = double(k) * sources / outputs, end = double(k + 1) * sources / outputs;
        int first = int(std::floor(start));
        // For 200 sources over 300 outputs, output 1 spans 2/3 to 4/3: a third of a source lies
        // past source 0, out of two thirds, so exact is half of area_weight_one.
        double exact = area_weight_one * std::max(0.0, end - (first + 1)) / (end - start);
        const AreaTap& tap = taps[size_t(k)];
        // A tap starting in first gives its next_weight; a tap naming the following source with no
        // weight on the one after counts as 256, all on that next source; any other source gets
        // -1, which always fails.
        double weight = tap.source == first ? tap.next_weight : tap.source == first + 1 && !tap.next_weight ? 256 : -1;
        // Half a 256th allows either rounding at an exact half, and 1e-9 absorbs floating-point
        // error in start and end.
        if (std::fabs(weight - exact) > 0.5 + 1e-9)
            return "output " + std::to_string(k) + " of " + std::to_string(outputs) + ": source " +
                   std::to_string(tap.source) + " weight " + std::to_string(tap.next_weight) + ", where " +
                   std::to_string(exact) + " 256ths lie past source " + std::to_string(first);
    }
    return "";
}

TEST(AreaWeights, AreTheCoveredFractionRoundedToTheNearest256th) {
    // Column taps are checked against screen_width sources and row taps against screen_height,
    // each with the other axis held at the source size.
    for (int width : {1, 101, 200, 320, 321, 333, 400, 533, 640, 666, 960, 1000, 1024, 1280, 1400, 1600, 1920, 2880, 4999}) {
        AreaScaler scaler;
        area_scaler_build(scaler, width, 200);
        EXPECT_EQ(misweighed_taps(scaler.columns, screen_width), "") << "width " << width;
    }
    for (int height : {1, 63, 150, 200, 201, 211, 250, 300, 400, 500, 720, 768, 960, 1050, 1200, 2160}) {
        AreaScaler scaler;
        area_scaler_build(scaler, 320, height);
        EXPECT_EQ(misweighed_taps(scaler.rows, screen_height), "") << "height " << height;
    }
}

TEST(MixColours, KeepsEachChannelExactAtTheEndsAndBetweenItsTwoValuesElsewhere) {
    // Per channel, from lowest byte, F0 to 0F, 10 to F0, FF to 00 and 00 to FF, so channels mix
    // both downwards and upwards.
    const uint32_t first = 0x00FF10F0, second = 0xFF00F00F;
    EXPECT_EQ(area_scaler_mix_colours(first, second, 0), first);
    EXPECT_EQ(area_scaler_mix_colours(first, second, 256), second);
    for (uint32_t weight = 1; weight < 256; ++weight) {
        uint32_t mixed = area_scaler_mix_colours(first, second, weight);
        for (int channel = 0; channel < 4; ++channel) {
            int a = int(first >> 8 * channel & 255), b = int(second >> 8 * channel & 255), m = int(mixed >> 8 * channel & 255);
            EXPECT_GE(m, std::min(a, b));
            EXPECT_LE(m, std::max(a, b));
            // A tolerance of 1 accepts either rounding: for F0 to 0F at weight 128 the blend is
            // 127.5, so 127 and 128 both pass.
            EXPECT_NEAR(m, a + (b - a) * int(weight) / 256.0, 1.0) << "weight " << weight;
        }
    }
}

}  // namespace
