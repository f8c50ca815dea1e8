#pragma once
#include <string>
#include <vector>

#include "tools/fli_writer.h"

// Animations like the ones people made in the FLI era, for tests and benchmarks: full 256-colour
// palettes, dithered photographs panned and zoomed, colour cycling, sprites over a still
// background, every kind of picture chunk, palette changes of one entry and of all 256, a long
// file and records near the frame buffer's size. Each comes with the pictures it is meant to
// show; the file is made from them by the FLI writer, so the pictures never pass through a
// decoder. The same animations on every run.
//
//   photo_pan      a dithered landscape in all 256 entries, panned and zoomed: full-screen FLI_LC
//   water_cycle    the landscape still, its lake's 16 entries turning a step a frame
//   plasma_cycle   a plasma whose pixels never change while all 256 entries turn
//   sprites        balls over the still landscape: short runs, long skips, one frame held
//   mixed_chunks   FLI_BRUN, FLI_LC, FLI_BLACK (alone and with a drawing after it), FLI_COPY;
//                  one entry changed, and all 256 at once
//   cartoon        flat artwork in 14 colours, a figure walking across
//   starfield      1,200 frames of stars and a ship, the engine's one entry flickering
//   near_bound     television static, records within a few bytes of 65,058
struct ContentAnimation {
    std::string name;
    int16_t speed;
    std::vector<WriterFrame> frames;  // what frames 1 to N show
    std::vector<PictureChunk> chunks;  // asked of the writer by record; empty: the smallest
};

const std::vector<std::string>& content_names();
// The animation of that name; with frame_count above 0 and below its length, only its first
// frame_count frames (and a loop-back frame to frame 1). Empty frames for an unknown name.
ContentAnimation content_animation(const std::string& name, int frame_count = 0);
// The FLI file of the animation.
Bytes content_fli(const ContentAnimation& animation);
// The pictures as a screen shows them: frames 1 to N, each 320 x 200 pixels of 8-bit red, green
// and blue, the DAC's 6 bits widened so that 63 is 255.
Bytes content_rgb(const ContentAnimation& animation);
