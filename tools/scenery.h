#pragma once
#include <cstdint>
#include <vector>

#include "tools/fli_writer.h"

// Pictures like the era's, for the realistic animations (tools/content.h): a landscape drawn in
// full colour like a photograph, brought to a 256-colour palette by median cut and ordered
// dithering, as scanned photographs were. Everything is computed from fixed seeds: the same
// pictures on every run.

struct SceneryColour {
    double red, green, blue;  // 0 to 1
};

// Where the screen looks: its centre in world units, and the zoom (at 1 the screen's height is
// one world unit; the landscape lies between 0, the top of the sky, and 1, the meadow's foot).
struct SceneryView {
    double centre_u = 0.8, centre_v = 0.5, zoom = 1;
};

// Smooth noise of several octaves, 0 to 1, the same for the same seed.
double scenery_noise(double x, double y, uint32_t seed);
// A whole number from 0 to 2^32 - 1 for three, well mixed.
uint32_t scenery_hash(uint32_t a, uint32_t b, uint32_t seed);

// The landscape at a world point: sky with clouds and a sun, mountains, a lake that mirrors
// them, a meadow with flowers.
SceneryColour scenery_landscape(double u, double v);
// Whether a world row lies on the lake.
bool scenery_on_lake(double v);
// The 320 x 200 screen's colours through a view, rows top to bottom.
std::vector<SceneryColour> scenery_render(const SceneryView& view);

// Palette entries [first, first + count) of a 768-byte 6-bit palette set to the picture's
// colours by median cut (each entry the mean of a box of the picture's colours, no two alike);
// the other entries are left as they are.
void scenery_fit_palette(const std::vector<SceneryColour>& picture, Bytes& palette, int first, int count);
// The picture in entries [first, first + count) of the palette, with an 8 x 8 ordered dither.
// Pixels where `keep` is not 0 keep that index instead (keep may be empty).
Bytes scenery_dither(const std::vector<SceneryColour>& picture, const Bytes& palette, int first, int count,
                     const Bytes& keep = {});

// A 6-bit DAC value for 0 to 1.
uint8_t scenery_dac(double level);
