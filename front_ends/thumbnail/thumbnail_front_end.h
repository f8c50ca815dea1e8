#pragma once
#include <cstdint>
#include <vector>

#include "machine/front_end.h"

// The thumbnailer's screen, on the simulated clock. It shows nothing: it watches the program
// read the animation's frame records and looks at each frame once the program has decoded it,
// before the program's next file call. Once it takes a frame, it ends the program there
// (exit_program(0)): nothing past the last frame looked at is read.
extern const FrontEnd thumbnail_front_end;

// After machine_boot, before the program runs: wanted_frame 0 takes a frame by the rule
// (front_ends/thumbnail/thumbnail_choice.h); a frame number takes that frame, or frame 1 where the
// file has fewer.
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
