#pragma once
#include <cstdint>
#include <vector>

#include "machine/front_end.h"

// The thumbnailer's screen, on the simulated clock. It shows nothing: through the loop recorder
// (front_ends/common/loop_recorder.h) it looks at each frame of the program's first pass as the
// refresh that first shows it hands it over, and once it takes a frame it ends the recording
// there: the program sees Esc before it reads another record, so nothing past the last frame
// looked at is read.
extern const FrontEnd thumbnail_front_end;

// After machine_boot, before the program runs: wanted_frame 0 takes a frame by the rule
// (front_ends/thumbnail/thumbnail_choice.h); a frame number takes that frame, or frame 1 where the
// file has fewer.
void thumbnail_front_end_start(int wanted_frame);
// Whether a frame was taken; which frame (from 1), and its 64,000 index bytes and 768 6-bit DAC
// values.
bool thumbnail_front_end_taken();
int thumbnail_front_end_frame();
const uint8_t* thumbnail_front_end_pixels();
const uint8_t* thumbnail_front_end_dac();
// The frame taken as a screen at 4:3 shows it, through the area scaler: width x height pixels of
// 8-bit red, green and blue, rows top to bottom.
std::vector<uint8_t> thumbnail_front_end_draw(int width, int height);
