#pragma once
#include <vector>

#include "tools/fli_writer.h"

// Pictures for benchmarks: a photograph-like picture dithered to a 32-colour ramp, in which
// runs are short and packets many.
Bytes dithered_photo(unsigned seed, double shift);
// A photograph-like picture in full colour, error-diffused onto a 6 x 6 x 6 colour cube, as
// photographs were brought to 256 colours.
Bytes error_diffused_photo(double shift);
// A smooth palette for dithered_photo.
Bytes photo_palette();
// Frames of a dithered photograph panning slowly, for files and pacing runs.
std::vector<WriterFrame> panning_photo_frames(int count);
// A file's bytes; empty when it cannot be read.
Bytes read_whole(const char* path);
// The records the player would read, each as the reader leaves it in a frame buffer, up to the
// first too large for one.
std::vector<Bytes> load_records(const Bytes& file);
