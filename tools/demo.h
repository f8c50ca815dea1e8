#pragma once
#include <cstdint>
#include <vector>

#include "tools/fli_writer.h"

// The demo animation: a sky whose colours cycle, a scrolling floor and a bouncing ball, with a
// blackout and a burst of static half way; 192 frames at speed 4 (10.9 s) that loop without a
// seam. Written by make_demo; its pictures are also the page's and the desktop's icons.
constexpr int demo_frame_count = 192;
constexpr int16_t demo_speed = 4;

std::vector<WriterFrame> demo_frames();
