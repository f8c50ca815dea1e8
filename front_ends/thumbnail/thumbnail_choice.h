#pragma once
#include <cstdint>

// The frame a thumbnail shows: the first of frames 1 to 64 that is not nearly one colour, else
// frame 1. Frame 1 of many animations is black, a title, or the start of a fade.
constexpr int thumbnail_choice_frames_looked_at = 64;
// Nearly one colour: 90 % of the pixels or more within 16 levels (of 255), on each of red, green
// and blue, of one colour that the picture shows.
constexpr int thumbnail_choice_one_colour_percent = 90;
constexpr int thumbnail_choice_colour_tolerance = 16;

// Of a picture of 64,000 indices and its 768 6-bit DAC values, widened as a screen shows them.
bool thumbnail_choice_nearly_one_colour(const uint8_t* pixels, const uint8_t* dac);
