// The measure by which the thumbnailer passes over a frame: nearly one colour when 90 % of the
// pixels or more lie within 16 levels (of 255), on each channel, of one colour the picture
// shows. Colours are the DAC's 6 bits widened as a screen shows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_ends/thumbnail/thumbnail_choice.h"
#include "machine/vga.h"

namespace {

using Colour = std::vector<uint8_t>;  // 6-bit red, green, blue

// A picture of a few colours, each entry given its colour and a count of pixels, in runs from
// the top left; entries 0, 1, 2 ... in order.
struct Part {
    Colour colour;
    int pixels;
};

struct Picture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(picture_bytes, 0);
    std::vector<uint8_t> dac = std::vector<uint8_t>(dac_bytes, 0);
};

Picture picture_of(const std::vector<Part>& parts) {
    Picture picture;
    int at = 0;
    for (size_t entry = 0; entry < parts.size(); ++entry) {
        for (int c = 0; c < 3; ++c) picture.dac[3 * entry + size_t(c)] = parts[entry].colour[size_t(c)];
        for (int i = 0; i < parts[entry].pixels && at < picture_bytes; ++i) picture.pixels[size_t(at++)] = uint8_t(entry);
    }
    return picture;
}

constexpr int all = picture_bytes;
constexpr int nine_tenths = picture_bytes * 9 / 10;  // 57,600

struct MeasureCase {
    std::string name;
    std::vector<Part> parts;
    bool nearly_one_colour;
};

TEST(ThumbnailChoiceTest, NearlyOneColourIsNineTenthsWithinSixteenLevelsOfOneColourShown) {
    std::vector<MeasureCase> cases = {
        {"all black", {{{0, 0, 0}, all}}, true},
        {"nine tenths black, the rest white", {{{0, 0, 0}, nine_tenths}, {{63, 63, 63}, all - nine_tenths}}, true},
        {"one pixel short of nine tenths", {{{0, 0, 0}, nine_tenths - 1}, {{63, 63, 63}, all - nine_tenths + 1}}, false},
        {"two entries of one colour, half each", {{{20, 30, 40}, all / 2}, {{20, 30, 40}, all / 2}}, true},
        // 4 DAC steps from 0 are 16 levels; 12 to 16 are 48 and 65, 17 levels.
        {"black dithered with a grey 16 levels from it", {{{0, 0, 0}, all / 2}, {{4, 4, 4}, all / 2}}, true},
        {"a grey dithered with one 17 levels from it", {{{12, 12, 12}, all / 2}, {{16, 16, 16}, all / 2}}, false},
        {"17 levels apart in blue alone", {{{12, 30, 12}, all / 2}, {{12, 30, 16}, all / 2}}, false},
        // 0 and 8 DAC steps (32 levels) are both within 16 of 4 steps (16 levels), shown by a few.
        {"two colours both near a third shown", {{{0, 0, 0}, all / 2 - 10}, {{8, 8, 8}, all / 2 - 10}, {{4, 4, 4}, 20}},
         true},
        {"two colours 32 levels apart, nothing between", {{{0, 0, 0}, all / 2}, {{8, 8, 8}, all / 2}}, false},
        {"a title: 94 % blue, white letters", {{{0, 0, 40}, all * 94 / 100}, {{63, 63, 63}, all - all * 94 / 100}},
         true},
    };
    std::vector<Part> ramp;
    for (int i = 0; i < 256; ++i) ramp.push_back({{uint8_t(i / 4), uint8_t(63 - i / 4), uint8_t(i % 64)}, all / 256});
    cases.push_back({"a ramp over all 256 entries", ramp, false});
    for (const MeasureCase& c : cases) {
        Picture picture = picture_of(c.parts);
        EXPECT_EQ(thumbnail_choice_nearly_one_colour(picture.pixels.data(), picture.dac.data()), c.nearly_one_colour) << c.name;
    }
}

// The colour the pixels gather round must be one the picture shows: an entry it does not use,
// though its colour lies 16 levels from each half of the picture, does not make it one colour.
TEST(ThumbnailChoiceTest, OnlyColoursThePictureShowsAreCentres) {
    Picture picture = picture_of({{{0, 0, 0}, all / 2}, {{8, 8, 8}, all / 2}});
    for (int entry = 2; entry < 256; ++entry)
        for (int c = 0; c < 3; ++c) picture.dac[size_t(3 * entry + c)] = 4;
    EXPECT_FALSE(thumbnail_choice_nearly_one_colour(picture.pixels.data(), picture.dac.data()));
}

}  // namespace
