/*
 * Builds the named test animations: each is a list of screen-sized frames of palette indices, each
 * frame with its 768-byte palette, plus a playing speed and a choice of picture chunk for each
 * record. One maker function per animation draws its frames from the scenery helpers and from
 * simple shapes. Each maker keeps its colours in fixed palette entry ranges, so that the records
 * the tests expect come out of the encoder. The makers table ties each name to its full length and
 * its maker. content_animation looks a name up, clips the frame count and trims the chunk list of
 * a shortened animation; content_fli encodes the result with encode_fli_with, and content_rgb
 * expands it to 8-bit RGB.
 */
#include "tools/content.h"

#include <algorithm>
#include <cmath>

#include "tools/scenery.h"

constexpr double pi = 3.14159265358979323846;
// Each VGA pixel shows 1.2 times as tall as it is wide: round things are drawn 1.2 times
// narrower in rows than in columns.
constexpr double pixel_aspect = 1.2;

using Frames = std::vector<WriterFrame>;

// Gives the row-major index of a pixel, so at(1, 2) is 2 × screen_width + 1. It does no bounds
// check.
static size_t at(int x, int y) { return size_t(y * screen_width + x); }

static bool on_screen(int x, int y) { return x >= 0 && x < screen_width && y >= 0 && y < screen_height; }

// Writes one entry's three DAC bytes. Values are expected in 0..63, and each is stored cast to a
// byte.
static void set_entry(Bytes& palette, int entry, int red, int green, int blue) {
    palette[size_t(3 * entry)] = uint8_t(red);
    palette[size_t(3 * entry + 1)] = uint8_t(green);
    palette[size_t(3 * entry + 2)] = uint8_t(blue);
}

// The landscape as the still animations see it, rendered once.
static const std::vector<SceneryColour>& still_landscape() {
    // A function-local static is rendered on the first call and shared by every later one; C++
    // runs its initialisation once.
    static const std::vector<SceneryColour> picture = scenery_render({});
    return picture;
}

// The landscape in entries [first, first + count), fitted to the pixels not kept.
static Bytes dithered_landscape(Bytes& palette, int first, int count, const Bytes& keep = {}) {
    // Only pixels whose keep byte is 0 take part in fitting entries [first, first + count), or
    // every pixel when keep is empty. Pixels kept out therefore do not pull the fitted colours.
    std::vector<SceneryColour> fitted;
    const std::vector<SceneryColour>& picture = still_landscape();
    for (size_t i = 0; i < picture.size(); ++i)
        if (keep.empty() || !keep[i]) fitted.push_back(picture[i]);
    scenery_fit_palette(fitted, palette, first, count);
    // Dithers the whole picture with the fitted entries, and passes keep along with it.
    return scenery_dither(picture, palette, first, count, keep);
}

// A ball lit from the top left in `shades` entries from `first`, round on the screen.
static void draw_ball(Bytes& pixels, double cx, double cy, double radius, int first, int shades) {
    // Rows span cy ± radius but columns span cx ± radius × pixel_aspect, with one pixel spare on
    // each side to absorb the int casts.
    for (int y = int(cy - radius) - 1; y <= int(cy + radius) + 1; ++y)
        for (int x = int(cx - radius * pixel_aspect) - 1; x <= int(cx + radius * pixel_aspect) + 1; ++x) {
            // Dividing the column offset by pixel_aspect measures distance as it looks on the
            // screen, so the filled set is wider in pixels than it is tall.
            double dx = (x - cx) / pixel_aspect, dy = y - cy;
            if (!on_screen(x, y) || dx * dx + dy * dy > radius * radius) continue;
            // Light falls off with distance from a point a third of the radius up and left of the
            // centre. At that point light is 1, and int(1 × 8) = 8 clamps to shade 7; at the
            // centre the distance is 0.47 radius, light is about 0.66, and the shade is 5.
            double light = 1 - std::hypot(dx + radius / 3, dy + radius / 3) / (1.4 * radius);
            pixels[at(x, y)] = uint8_t(first + std::clamp(int(light * shades), 0, shades - 1));
        }
}

// photo_pan: the palette is fitted to frame 1; every frame is dithered with it.
static constexpr int photo_pan_length = 48;

static SceneryView photo_pan_view(int frame) {
    // t runs from 0 to just under 1 across the frames, and every term has whole periods over that
    // range. Frame 48 would therefore equal frame 0, and the loop has no seam.
    double t = double(frame) / photo_pan_length;
    return {0.8 + 0.35 * std::sin(2 * pi * t), 0.5 + 0.05 * std::sin(4 * pi * t), 1.15 + 0.15 * std::cos(2 * pi * t)};
}

static ContentAnimation photo_pan(int count) {
    ContentAnimation animation{"photo_pan", 5, {}, {}};
    Bytes palette(dac_bytes, 0);
    std::vector<SceneryColour> first = scenery_render(photo_pan_view(0));
    // The palette is fitted once, to frame 1, and never changes, so no record needs a colour
    // chunk.
    scenery_fit_palette(first, palette, 0, 256);
    for (int f = 0; f < count; ++f) {
        std::vector<SceneryColour> picture = f == 0 ? first : scenery_render(photo_pan_view(f));
        animation.frames.push_back({scenery_dither(picture, palette, 0, 256), palette});
    }
    // One line-delta choice for each of the 48 frames and one more for the loop-back record.
    animation.chunks.assign(size_t(photo_pan_length) + 1, PictureChunk::line_delta);
    return animation;
}

// water_cycle: 240 entries for the landscape, 16 for the lake, which turn a step a frame.
static constexpr int water_cycle_length = 48;
static constexpr int water_first = 240, water_entries = 16;

static Bytes water_indices() {
    // One byte per pixel: 0 everywhere except on the lake, where each byte holds that pixel's
    // cycling entry. dithered_landscape fits its palette without the nonzero ones.
    Bytes keep(size_t(picture_bytes), 0);
    SceneryView view;
    for (int y = 0; y < screen_height; ++y) {
        // Maps rows 0 to 199 to within 0.5 either side of the view's vertical centre. Only rows
        // that scenery_on_lake accepts are water.
        if (!scenery_on_lake(view.centre_v + (y - 99.5) / 200)) continue;
        for (int x = 0; x < screen_width; ++x) {
            // Diagonal bands 5 pixels wide, bent by a sine of the row.
            int wave = int(std::floor(x / 5.0 + 2.5 * std::sin(y * 0.7) + y * 1.3));
            // Adding water_entries before the second % keeps a negative wave in range. For wave
            // -3: -3 % 16 = -3, then 13, so the pixel gets entry 253.
            keep[at(x, y)] = uint8_t(water_first + (wave % water_entries + water_entries) % water_entries);
        }
    }
    return keep;
}

static ContentAnimation water_cycle(int count) {
    ContentAnimation animation{"water_cycle", 6, {}, {}};
    Bytes palette(dac_bytes, 0);
    // The landscape takes entries 0 to 239, fitted without the lake pixels; the lake's 16 entries
    // are set frame by frame below.
    Bytes pixels = dithered_landscape(palette, 0, water_first, water_indices());
    for (int f = 0; f < count; ++f) {
        for (int i = 0; i < water_entries; ++i) {
            // Each frame shifts every lake colour one step along the cycle. 48 is three times 16,
            // so frame 48 would match frame 0.
            int turned = (i + f) % water_entries;
            // A triangle wave: turned 0..7 gives k 0..7 and turned 8..15 gives k 7 down to 0. Each
            // colour therefore brightens and darkens without a jump.
            int k = turned < water_entries / 2 ? turned : water_entries - 1 - turned;
            set_entry(palette, water_first + i, 3 + 2 * k, 13 + 4 * k, 25 + 4 * k);
        }
        // The pixels never change; only the palette differs from frame to frame.
        animation.frames.push_back({pixels, palette});
    }
    return animation;
}

// plasma_cycle: all 256 entries turn 4 steps a frame, round once in 64 frames.
static constexpr int plasma_cycle_length = 64;

static ContentAnimation plasma_cycle(int count) {
    ContentAnimation animation{"plasma_cycle", 3, {}, {}};
    Bytes pixels(picture_bytes);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            // Four sines, each within -1..1, so v lies in -4..4. The last sine is a ring around
            // the centre, made round on the screen by scaling rows by pixel_aspect.
            double v = std::sin(x / 16.0) + std::sin(y / 8.0) + std::sin((x + y) / 16.0) +
                       std::sin(std::hypot(x - 160.0, (y - 100.0) * pixel_aspect) / 8.0);
            // 127.5 ± 31.8 × 4 spans 0.3 to 254.7, so the rounded value already fits in a byte;
            // the clamp only guards the ends.
            pixels[at(x, y)] = uint8_t(std::clamp(int(std::lround(127.5 + 31.8 * v)), 0, 255));
        }
    for (int f = 0; f < count; ++f) {
        Bytes palette(dac_bytes);
        for (int i = 0; i < 256; ++i) {
            // Entry i takes the hue at position i + 4f on a 256-step colour wheel, and 4 × 64 =
            // 256, so frame 64 would equal frame 0. The three channels are a third of a turn
            // apart.
            double a = 2 * pi * ((i + 4 * f) % 256) / 256;
            set_entry(palette, i, scenery_dac(0.5 + 0.5 * std::sin(a)), scenery_dac(0.5 + 0.5 * std::sin(a + 2 * pi / 3)),
                      scenery_dac(0.5 + 0.5 * std::sin(a + 4 * pi / 3)));
        }
        animation.frames.push_back({pixels, palette});
    }
    return animation;
}

// sprites: six balls over the landscape on paths that close after 60 frames; time stands
// still for frame 31, so its record changes nothing.
static constexpr int sprites_length = 60;
static constexpr int red_first = 240, blue_first = 248, ball_shades = 8;

static ContentAnimation sprites(int count) {
    ContentAnimation animation{"sprites", 4, {}, {}};
    Bytes palette(dac_bytes, 0);
    // The landscape takes entries 0 to 239, which leaves 240 to 255 for the two ball colours.
    Bytes background = dithered_landscape(palette, 0, 240);
    for (int i = 0; i < ball_shades; ++i) {
        // Shades brighten over the 8 entries: i = 0 gives 0.3 of full and i = 7 gives 1.
        double light = 0.3 + 0.7 * i / (ball_shades - 1);
        set_entry(palette, red_first + i, scenery_dac(light), scenery_dac(0.25 * light), scenery_dac(0.2 * light));
        set_entry(palette, blue_first + i, scenery_dac(0.3 * light), scenery_dac(0.5 * light), scenery_dac(light));
    }
    for (int f = 0; f < count; ++f) {
        // Frame index 30 reuses the time of frame 29. The two frames are identical, so that record
        // is empty.
        double t = double(f == 30 ? 29 : f) / sprites_length;
        Bytes pixels = background;
        for (int j = 0; j < 6; ++j) {
            // With a whole multiplier of 1, 2 or 3 on t, every path completes whole cycles in 60
            // frames and is back at its start when the loop closes.
            double x = 160 + 135 * std::sin(2 * pi * ((j % 3 + 1) * t + 0.17 * j));
            double y = 100 + 78 * std::sin(2 * pi * ((j % 2 + 1) * t + 0.29 * j));
            // Balls of radius 5 to 10, alternating red and blue.
            draw_ball(pixels, x, y, 5 + j, j % 2 ? blue_first : red_first, ball_shades);
        }
        animation.frames.push_back({pixels, palette});
    }
    return animation;
}

// mixed_chunks: a title card, a ball over it, a black screen, a drawing on black, static, the
// landscape with a blinking lamp (one entry) and a negative flash (all 256), the title again.
static constexpr int mixed_length = 16;
static constexpr int grey_first = 224, orange_first = 240, title_first = 248, lamp = 248;

static Bytes mixed_palette(Bytes& landscape) {
    Bytes palette(dac_bytes, 0);
    // Entry 0 stays black and the landscape takes entries 1 to 223.
    landscape = dithered_landscape(palette, 1, grey_first - 1);
    // 16 greys from 3 to 63 in steps of 4 go at entries 224 to 239, then 8 oranges at 240 and 8
    // title colours at 248.
    for (int i = 0; i < 16; ++i) set_entry(palette, grey_first + i, 4 * i + 3, 4 * i + 3, 4 * i + 3);
    for (int i = 0; i < 8; ++i) set_entry(palette, orange_first + i, 20 + 6 * i, 8 + 5 * i, 2 * i);
    for (int i = 0; i < 8; ++i) set_entry(palette, title_first + i, 63 - 6 * i, 10 + 7 * i, 20 + 5 * (i % 3));
    return palette;
}

static Bytes title_card() {
    Bytes pixels(picture_bytes);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) pixels[at(x, y)] = uint8_t(title_first + ((x + 2 * y) / 24) % 8);
    return pixels;
}

static Bytes static_noise(int frame, int first, int levels) {
    Bytes pixels(picture_bytes);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(first + scenery_hash(uint32_t(i), uint32_t(frame), 77) % uint32_t(levels));
    return pixels;
}

static Bytes with_ball(Bytes pixels, int step) {
    // Each step moves the ball 18 pixels right and 6 down from (40, 60).
    draw_ball(pixels, 40 + 18 * step, 60 + 6 * step, 14, orange_first, 8);
    return pixels;
}

static Bytes with_lamp(Bytes pixels) {
    for (int y = 20; y < 30; ++y)
        for (int x = 290; x < 302; ++x) pixels[at(x, y)] = uint8_t(lamp);
    return pixels;
}

static ContentAnimation mixed_chunks(int count) {
    ContentAnimation animation{"mixed_chunks", 8, {}, {}};
    Bytes landscape;
    Bytes palette = mixed_palette(landscape);
    Bytes negative = palette, lamp_off = palette;
    // 63 - v differs from v for every whole value, so every entry changes and the flash's record
    // sets all 256.
    for (uint8_t& value : negative) value = uint8_t(63 - value);
    // Only entry 248 differs from palette, so switching between the two palettes sets one entry.
    set_entry(lamp_off, lamp, 8, 4, 2);
    Bytes drawing(size_t(picture_bytes), 0);
    for (int i = 0; i < 400; ++i) {
        uint32_t h = scenery_hash(uint32_t(i), 5, 91);
        // The hash picks a position, and its bits from 16 up pick one of the 8 brighter greys, 232
        // to 239.
        drawing[h % uint32_t(picture_bytes)] = uint8_t(grey_first + 8 + h / 65536 % 8);
    }
    drawing = with_ball(drawing, 4);
    Bytes lit = with_lamp(landscape);
    Frames all = {
        {title_card(), palette},          {with_ball(title_card(), 1), palette}, {with_ball(title_card(), 2), palette},
        {with_ball(title_card(), 3), palette}, {with_ball(title_card(), 4), palette},
        {Bytes(size_t(picture_bytes), 0), palette}, {drawing, palette},   {static_noise(7, grey_first, 16), palette},
        {lit, palette},                   {with_ball(lit, 2), lamp_off},         {with_ball(lit, 3), palette},
        {with_ball(lit, 4), lamp_off},    {with_ball(lit, 5), negative},         {with_ball(lit, 6), palette},
        {with_ball(lit, 7), palette},     {title_card(), palette},
    };
    using enum PictureChunk;
    // One picture chunk choice for each of the 16 frames, in frame order.
    animation.chunks = {byte_run, smallest, smallest, smallest, smallest, black,    black,    copy,
                        byte_run, smallest, smallest, smallest, smallest, copy,     smallest, byte_run};
    // Keeps the first count frames; a count over 16 gives all 16.
    animation.frames.assign(all.begin(), all.begin() + std::min(count, int(all.size())));
    return animation;
}

// cartoon: flat colours with ink outlines, 14 entries scattered over a palette whose other
// entries are black, as a paint program leaves them, and in which the bark's brown is also kept
// as a spare at a lower entry.
static constexpr int cartoon_length = 40;
// Enum values are palette entry numbers, spread over the palette. There are 15 names, but
// spare_brown is never drawn, so frames use 14 entries.
enum CartoonEntry : uint8_t {
    ink = 16, sky = 3, cloud = 15, sun = 44, hill = 71, hill_shade = 72, trunk = 97, leaves = 120,
    skin = 138, shirt = 160, trousers = 177, shoes = 201, path = 225, flower = 250, spare_brown = 35,
};

static Bytes cartoon_palette() {
    Bytes palette(dac_bytes, 0);
    // spare_brown and trunk get the same DAC values, so two entries hold the bark's colour.
    set_entry(palette, spare_brown, 27, 15, 3);
    set_entry(palette, sky, 33, 47, 60);
    set_entry(palette, cloud, 63, 63, 63);
    set_entry(palette, sun, 63, 56, 10);
    set_entry(palette, hill, 20, 44, 12);
    set_entry(palette, hill_shade, 10, 28, 6);
    set_entry(palette, trunk, 27, 15, 3);  // (109, 60, 12) on the screen
    set_entry(palette, leaves, 12, 36, 10);
    set_entry(palette, skin, 60, 45, 34);
    set_entry(palette, shirt, 52, 10, 10);
    set_entry(palette, trousers, 12, 18, 44);
    set_entry(palette, shoes, 20, 12, 6);
    set_entry(palette, path, 48, 40, 24);
    set_entry(palette, flower, 60, 30, 48);
    return palette;
}

// A disc (round on the screen) or a box, filled, with a one-pixel ink edge.
static void draw_disc(Bytes& pixels, double cx, double cy, double radius, uint8_t colour) {
    for (int y = int(cy - radius) - 1; y <= int(cy + radius) + 1; ++y)
        for (int x = int(cx - radius * pixel_aspect) - 2; x <= int(cx + radius * pixel_aspect) + 2; ++x) {
            double d = std::hypot((x - cx) / pixel_aspect, y - cy);
            // The outermost ring, one pixel wide (d between radius - 1 and radius), is drawn in
            // ink.
            if (on_screen(x, y) && d <= radius) pixels[at(x, y)] = d > radius - 1 ? uint8_t(ink) : colour;
        }
}

static void draw_box(Bytes& pixels, int left, int top, int width, int height, uint8_t colour) {
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            // Only the outline is ink, so boxes keep their fill colour inside one pixel in.
            bool edge = y == top || y == top + height - 1 || x == left || x == left + width - 1;
            if (on_screen(x, y)) pixels[at(x, y)] = edge ? uint8_t(ink) : colour;
        }
}

static Bytes cartoon_scenery(int frame) {
    // Every pixel starts as sky.
    Bytes pixels(size_t(picture_bytes), sky);
    draw_disc(pixels, 270, 35, 18, sun);
    for (int c = 0; c < 3; ++c) {
        // fmod keeps each cloud between -20 and 340, so it leaves one side and comes back from off
        // screen on the other.
        double x = std::fmod(40 + 110 * c + 8.0 * frame, 360.0) - 20;
        draw_disc(pixels, x, 30 + 12 * c, 9, cloud);
        draw_disc(pixels, x + 12, 27 + 12 * c, 11, cloud);
        draw_disc(pixels, x + 26, 31 + 12 * c, 8, cloud);
    }
    for (int x = 0; x < screen_width; ++x) {
        // The hill top follows a cosine between rows 110 and 146. The top pixel of each column is
        // ink, rows past 175 are shaded, and rows 160 to 169 are the path laid over the hill.
        int top = 128 + int(std::lround(18 * std::cos((x - 100) / 60.0)));
        for (int y = top; y < screen_height; ++y) {
            uint8_t colour = y == top ? uint8_t(ink) : (y > 175 ? uint8_t(hill_shade) : uint8_t(hill));
            if (y >= 160 && y < 170) colour = path;
            pixels[at(x, y)] = colour;
        }
    }
    // 12 single-pixel flowers, 25 pixels apart, at rows 180, 185 and 190.
    for (int i = 0; i < 12; ++i) pixels[at(20 + 25 * i, 180 + i % 3 * 5)] = flower;
    draw_box(pixels, 52, 95, 14, 50, trunk);
    draw_disc(pixels, 59, 80, 24, leaves);
    return pixels;
}

static void draw_walker(Bytes& pixels, int frame) {
    // Moves 8 pixels a frame from x = 0 and wraps over 360, so x ranges from -20 to 339 and the
    // figure is sometimes partly or wholly off screen.
    int x = (8 * frame + 20) % 360 - 20;
    // Odd frames set the legs 3 pixels further apart.
    bool stride = frame % 2 == 1;
    draw_box(pixels, x - 5 + (stride ? -3 : 0), 150, 5, 12, trousers);
    draw_box(pixels, x + (stride ? 3 : 0), 150, 5, 12, trousers);
    draw_box(pixels, x - 6 + (stride ? -3 : 0), 161, 7, 4, shoes);
    draw_box(pixels, x + (stride ? 3 : 0), 161, 7, 4, shoes);
    draw_box(pixels, x - 7, 132, 15, 19, shirt);
    draw_disc(pixels, x, 124, 8, skin);
    // The eye. Its column is clamped so the index stays within the row when the walker is partly
    // off screen.
    pixels[at(std::clamp(x + 3, 0, screen_width - 1), 122)] = ink;
}

static ContentAnimation cartoon(int count) {
    ContentAnimation animation{"cartoon", 5, {}, {}};
    Bytes palette = cartoon_palette();
    for (int f = 0; f < count; ++f) {
        Bytes pixels = cartoon_scenery(f);
        draw_walker(pixels, f);
        animation.frames.push_back({pixels, palette});
    }
    return animation;
}

// starfield: three layers of stars moving left by 2, 4 and 8 screen widths a loop, a nebula
// behind them, a ship bobbing three times a loop; the engine's entry flickers every frame.
static constexpr int starfield_length = 1200;
static constexpr int star_first = 1, nebula_first = 32, nebula_shades = 32, ship_first = 16, flame = 24;
static constexpr int stars_a_layer = 60;

// Only noise above 0.55 is drawn, into 32 shades from entry 32. (n - 0.55) × 110 reaches shade 31
// at about n = 0.83, and higher values are held there.
static Bytes nebula() {
    Bytes pixels(size_t(picture_bytes), 0);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            double n = scenery_noise(x / 60.0, y / 40.0, 5);
            if (n > 0.55) pixels[at(x, y)] = uint8_t(nebula_first + std::min(int((n - 0.55) * 110), nebula_shades - 1));
        }
    return pixels;
}

static Bytes starfield_palette() {
    Bytes palette(dac_bytes, 0);
    // Stars take entries 1 to 8, the ship 16 to 23 and the nebula 32 to 63. Every other entry, 0
    // and the flame's 24 included, starts black.
    for (int i = 0; i < 8; ++i) set_entry(palette, star_first + i, 20 + 6 * i, 20 + 6 * i, 24 + 5 * i);
    for (int i = 0; i < 8; ++i) set_entry(palette, ship_first + i, 20 + 5 * i, 24 + 5 * i, 30 + 4 * i);
    for (int i = 0; i < nebula_shades; ++i) set_entry(palette, nebula_first + i, 6 + i / 2, 2 + i / 4, 10 + i);
    return palette;
}

static void draw_ship(Bytes& pixels, int frame) {
    // Three full sine cycles over the 1200 frames, swinging ±20 rows about row 94, so the ship
    // spans rows 74 to 125 and its motion closes with the loop.
    int top = 94 + int(std::lround(20 * std::sin(2 * pi * 3 * frame / starfield_length)));
    for (int y = 0; y < 12; ++y) {
        // The half-width rises from 1 to 11 toward the middle rows and falls again, giving a
        // pointed hull. Rows 4 to 7 also get the 8-pixel flame behind it.
        int half = 12 - std::abs(2 * y - 11);
        for (int x = 0; x < 2 * half + 4; ++x) pixels[at(60 + x, top + y)] = uint8_t(ship_first + std::min(7, (x + y) / 4));
        if (y >= 4 && y < 8)
            for (int x = 52; x < 60; ++x) pixels[at(x, top + y)] = flame;
    }
}

static ContentAnimation starfield(int count) {
    ContentAnimation animation{"starfield", 2, {}, {}};
    Bytes background = nebula();
    Bytes palette = starfield_palette();
    for (int f = 0; f < count; ++f) {
        Bytes pixels = background;
        for (int layer = 0; layer < 3; ++layer)
            for (int s = 0; s < stars_a_layer; ++s) {
                uint32_t h = scenery_hash(uint32_t(s), uint32_t(layer), 13);
                // Layers 0, 1 and 2 travel 2, 4 and 8 screen widths over 1200 frames. These are
                // whole numbers, so every star is back at its start when the loop closes.
                double travelled = double(f) * (2 << layer) * screen_width / starfield_length;
                // travelled stays below 8 screen widths, so adding 64 screen widths keeps the fmod
                // argument positive.
                int x = int(std::fmod(h % uint32_t(screen_width) - travelled + 64 * screen_width, screen_width));
                // The row comes from the hash bits above 10, so it is not drawn from the same low
                // bits as the column.
                int y = int(h / 1024 % uint32_t(screen_height));
                // Entries 3 to 8: two per layer, with the hash's low bit picking between them.
                pixels[at(x, y)] = uint8_t(star_first + 2 + 2 * layer + h % 2);
            }
        draw_ship(pixels, f);
        // Entry 24 gets a new green and blue every frame while red stays at 63. Because the
        // palette carries over between frames, each record sets that one entry.
        uint32_t flicker = scenery_hash(uint32_t(f), 0, 29);
        set_entry(palette, flame, 63, 20 + int(flicker % 40), int(flicker / 64 % 12));
        animation.frames.push_back({pixels, palette});
    }
    return animation;
}

// near_bound: static in all 256 entries. Frames 2 and 5 change as many pixels of the one before
// as fit in a record of FLI_LC: the largest of an even size below 65,058 bytes that the
// static allows.
static constexpr int near_bound_length = 6;

static Bytes static_palette(bool inverted) {
    Bytes palette(dac_bytes);
    // A fixed colour for each entry, from multiplicative steps modulo 64.
    for (int i = 0; i < 256; ++i) set_entry(palette, i, i * 37 % 64, i * 11 % 64, i / 4);
    if (inverted)
        for (uint8_t& value : palette) value = uint8_t(63 - value);
    return palette;
}

// `from` with its first `changed` pixels (row after row) from the static of `frame`, each
// different from what it replaces.
static Bytes partly_changed(const Bytes& from, int frame, int changed) {
    Bytes noise = static_noise(frame, 0, 256);
    Bytes out = from;
    // Where the static happens to equal the old pixel, old + 1 is used instead (255 wraps to 0),
    // so every one of the first `changed` pixels really changes.
    for (int i = 0; i < changed; ++i) out[size_t(i)] = noise[size_t(i)] == from[size_t(i)] ? uint8_t(from[size_t(i)] + 1) : noise[size_t(i)];
    return out;
}

static size_t line_delta_record(const WriterFrame& from, const WriterFrame& to) {
    // Empty when the palettes agree, in which case no colour chunk is counted.
    Bytes colours = encode_color_changes(from.palette.data(), to.palette.data());
    // The size the record would have: the frame header plus an FLI_LC chunk for the pixel changes,
    // plus an FLI_COLOR chunk if any entry changed.
    size_t size = frame_header_bytes + raw_chunk(FLI_LC, encode_line_delta(from.pixels.data(), to.pixels.data())).size();
    return colours.empty() ? size : size + raw_chunk(FLI_COLOR, colours).size();
}

// The most pixels of `from` that the static of `frame` can change within one record.
static WriterFrame fullest_change(const WriterFrame& from, int frame, const Bytes& palette) {
    auto fits = [&](int changed) {
        return line_delta_record(from, {partly_changed(from.pixels, frame, changed), palette}) < frame_buffer_bytes;
    };
    // Binary search for the largest count in 0..picture_bytes that fits. It relies on fits being
    // true up to some count and false beyond it.
    int low = 0, high = picture_bytes;
    while (low < high) {
        // Rounding the middle up keeps the range shrinking: with low 10 and high 11, middle is 11,
        // and either outcome ends the search.
        int middle = (low + high + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    // Rebuilds the frame for the count the search found.
    return {partly_changed(from.pixels, frame, low), palette};
}

static ContentAnimation near_bound(int count) {
    ContentAnimation animation{"near_bound", 10, {}, {}};
    Bytes plain = static_palette(false), inverted = static_palette(true), one_changed = inverted;
    // one_changed differs from inverted in entry 7 only. Frame 5's record therefore also holds a
    // one-entry colour chunk, which the record-size search counts.
    set_entry(one_changed, 7, 63, 0, 0);
    Frames all;
    all.push_back({static_noise(1, 0, 256), plain});
    // Frame 2 is frame 1 with as many pixels changed as fit in one record.
    all.push_back(fullest_change(all.back(), 2, plain));
    all.push_back({static_noise(3, 0, 256), plain});
    all.push_back({static_noise(4, 0, 256), inverted});
    all.push_back(fullest_change(all.back(), 5, one_changed));
    all.push_back({static_noise(6, 0, 256), one_changed});
    using enum PictureChunk;
    // Frames 2 and 5 take line_delta, the only chunk kind the record-size search measured.
    animation.chunks = {copy, line_delta, byte_run, copy, line_delta, smallest};
    animation.frames.assign(all.begin(), all.begin() + std::min(count, int(all.size())));
    return animation;
}

struct ContentMaker {
    const char* name;
    int length;
    // Draws the first count frames; content_animation always passes a count from 1 to the maker's
    // length.
    ContentAnimation (*make)(int count);
};

// The order here is the order content_names reports and the tests expect.
static constexpr ContentMaker makers[] = {
    {"photo_pan", photo_pan_length, photo_pan},     {"water_cycle", water_cycle_length, water_cycle},
    {"plasma_cycle", plasma_cycle_length, plasma_cycle}, {"sprites", sprites_length, sprites},
    {"mixed_chunks", mixed_length, mixed_chunks},   {"cartoon", cartoon_length, cartoon},
    {"starfield", starfield_length, starfield},     {"near_bound", near_bound_length, near_bound},
};

const std::vector<std::string>& content_names() {
    // Built once from makers, on the first call.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const ContentMaker& maker : makers) out.push_back(maker.name);
        return out;
    }();
    return names;
}

ContentAnimation content_animation(const std::string& name, int frame_count) {
    for (const ContentMaker& maker : makers) {
        if (name != maker.name) continue;
        // A count of 0 or less asks for the whole animation, and a larger count than the length is
        // clipped to it. For mixed_chunks, 5 gives 5 and 100 gives 16.
        int count = frame_count > 0 ? std::min(frame_count, maker.length) : maker.length;
        ContentAnimation animation = maker.make(count);
        // A shortened animation loops back from its own last frame: its loop-back record is
        // the smallest.
        if (count < maker.length && animation.chunks.size() > size_t(count))
            animation.chunks.resize(size_t(count));
        return animation;
    }
    // An unknown name gives back the name with speed 0, no frames and no chunks.
    return {name, 0, {}, {}};
}

Bytes content_fli(const ContentAnimation& animation) {
    return encode_fli_with(animation.frames, animation.speed, animation.chunks);
}

Bytes content_rgb(const ContentAnimation& animation) {
    Bytes out;
    // Three bytes for each pixel of each frame.
    out.reserve(animation.frames.size() * size_t(picture_bytes) * 3);
    for (const WriterFrame& frame : animation.frames)
        for (uint8_t index : frame.pixels)
            for (int c = 0; c < 3; ++c) {
                uint8_t value = frame.palette[size_t(3 * index + c)];
                // Spreads the 6-bit value over 8 bits by repeating its top bits, so 63 becomes 252
                // | 3 = 255 and 27 becomes 108 | 1 = 109.
                out.push_back(uint8_t(value << 2 | value >> 4));
            }
    return out;
}
