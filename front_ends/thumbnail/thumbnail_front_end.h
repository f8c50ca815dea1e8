#pragma once
#include <cstdint>
#include <vector>

#include "machine/front_end.h"

// The thumbnailer's screen, on the simulated clock. It shows nothing: it watches the program
// read the animation's frame records and looks at each frame once the program has decoded it,
// before the program's next file call. At the frame it takes, it ends the program there
// (exit_program(0)), so that nothing past that frame's record is read.
extern const FrontEnd thumbnail_front_end;

// The rule: the first of frames 1 to 64 that is not nearly one colour, else frame 1.
constexpr int thumbnail_frames_judged = 64;
// Nearly one colour: 90 % of the pixels or more within 16 levels (of 255), on each of red, green
// and blue, of one colour that the picture shows.
constexpr int thumbnail_one_colour_percent = 90;
constexpr int thumbnail_colour_tolerance = 16;

// After machine_boot, before the program runs: wanted_frame 0 takes a frame by the rule; a frame
// number takes that frame, or frame 1 where the file has fewer.
void thumbnail_front_end_start(int wanted_frame);
// Whether the program was ended at a frame taken; which frame (from 1), and its 64,000 index
// bytes and 768 6-bit DAC values.
bool thumbnail_front_end_taken();
int thumbnail_front_end_frame();
const uint8_t* thumbnail_front_end_pixels();
const uint8_t* thumbnail_front_end_dac();
// The frame taken as a screen at 4:3 shows it, through the area scaler: width x height pixels of
// 8-bit red, green and blue, rows top to bottom.
std::vector<uint8_t> thumbnail_front_end_draw(int width, int height);

// The measure of the rule, on a picture of 64,000 indices and its 6-bit DAC.
bool thumbnail_nearly_one_colour(const uint8_t* pixels, const uint8_t* dac);
