/*
 * Computes a landscape from hashed value noise and brings it to a 256-colour screen.
 * scenery_landscape maps a world point (u, v) to a colour by band: sky and mountains above the
 * horizon, a lake that mirrors them, then a meadow. scenery_render samples it at the 320 x 200
 * pixel centres of a view. scenery_fit_palette median-cuts the picture's 6-bit colours into a
 * range of palette entries, and scenery_dither then maps each pixel to the nearest entry in that
 * range, so the palette must be fitted before dithering with it.
 */
#include "tools/scenery.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

// Lake row v shows world row 2 * horizon - v, so row 0.60 mirrors row 0.52.
constexpr double horizon = 0.56;  // where the sky meets the lake, in world units from the top
constexpr double shore = 0.74;    // where the lake meets the meadow
// At zoom 1 the screen's 200 rows span exactly one world unit.
constexpr double pixels_a_unit = 200;  // at zoom 1
constexpr int noise_octaves = 5;
// scenery_noise adds the octave number to each base seed, so a feature uses its seed and the four
// above it.
constexpr uint32_t cloud_seed = 11, ridge_seed = 23, rock_seed = 37, ripple_seed = 41, grass_seed = 53,
                   flower_seed = 67;

// Multiplies each input by its own odd constant and XORs the products, then alternates xor-shifts
// and multiplications to spread the bits through the word.
uint32_t scenery_hash(uint32_t a, uint32_t b, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u ^ a * 0x85EBCA77u ^ b * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Dividing by 2^32 puts the hash in [0, 1); negative grid coordinates wrap to large unsigned
// values but stay deterministic.
static double lattice(int x, int y, uint32_t seed) {
    return scenery_hash(uint32_t(x), uint32_t(y), seed) / 4294967296.0;
}

static double smooth(double t) { return t * t * (3 - 2 * t); }

// std::floor rather than truncation picks the right cell for negative coordinates: x = -0.3 uses
// cells -1 and 0 with a fraction of 0.7.
static double value_noise(double x, double y, uint32_t seed) {
    double fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    double tx = smooth(x - fx), ty = smooth(y - fy);
    double top = lattice(ix, iy, seed) + (lattice(ix + 1, iy, seed) - lattice(ix, iy, seed)) * tx;
    double bottom = lattice(ix, iy + 1, seed) + (lattice(ix + 1, iy + 1, seed) - lattice(ix, iy + 1, seed)) * tx;
    return top + (bottom - top) * ty;
}

// Amplitudes halve from 0.5, and the grid is scaled by 2.03 and shifted so the octaves' grids do
// not line up; dividing by the total amplitude, 0.96875 for five octaves, keeps the result in [0,
// 1).
double scenery_noise(double x, double y, uint32_t seed) {
    double sum = 0, amplitude = 0.5, total = 0;
    for (int octave = 0; octave < noise_octaves; ++octave) {
        sum += amplitude * value_noise(x, y, seed + uint32_t(octave));
        total += amplitude;
        x = x * 2.03 + 17.1;
        y = y * 2.03 + 5.3;
        amplitude *= 0.5;
    }
    return sum / total;
}

static SceneryColour mix(const SceneryColour& a, const SceneryColour& b, double t) {
    return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t};
}

static SceneryColour scaled(const SceneryColour& c, double k) { return {c.red * k, c.green * k, c.blue * k}; }

static double step_between(double low, double high, double x) { return smooth(std::clamp((x - low) / (high - low), 0.0, 1.0)); }

// t is squared so the warm horizon colour gathers low in the sky; the sun is a flat disc of radius
// 0.045 around (0.9, 0.36).
static SceneryColour sky(double u, double v) {
    double t = std::clamp(v / horizon, 0.0, 1.0);
    SceneryColour colour = mix({0.08, 0.16, 0.42}, {0.98, 0.66, 0.38}, t * t);
    double sun = std::hypot(u - 0.9, v - 0.36);
    if (sun < 0.045) return {1.0, 0.96, 0.82};
    double glow = 0.55 * std::exp(-sun * 9);
    // The glow favours red and can push channels above 1; scenery_dac clamps them later.
    colour = {colour.red + glow, colour.green + 0.7 * glow, colour.blue + 0.35 * glow};
    // Cloud coverage rises from 0 at noise 0.52 to full at 0.72 and halves towards the horizon; v
    // is scaled 7 against u's 2.5, so clouds come out wide and flat.
    double cloud = step_between(0.52, 0.72, scenery_noise(u * 2.5, v * 7, cloud_seed)) * (1 - 0.5 * t);
    double lit = 0.75 + 0.25 * scenery_noise(u * 9, v * 20, cloud_seed + 7);
    return mix(colour, scaled({0.96, 0.86, 0.84}, lit), cloud);
}

// The mountains' top edge, in world units from the top.
static double ridge(double u) { return 0.30 + 0.18 * scenery_noise(u * 1.7, 3.1, ridge_seed); }

// ridge lies in [0.30, 0.48), always above the horizon; rock darkens over the first 0.2 units
// below it.
static SceneryColour above_water(double u, double v) {
    double top = ridge(u);
    if (v < top) return sky(u, v);
    double depth = v - top;
    double rock = 0.55 + 0.45 * scenery_noise(u * 8, v * 12, rock_seed);
    SceneryColour colour = scaled(mix({0.42, 0.40, 0.58}, {0.18, 0.22, 0.30}, std::clamp(depth * 5, 0.0, 1.0)), rock);
    // Snow covers only the top 0.025 units of peaks that rise above 0.36.
    if (depth < 0.025 && top < 0.36) colour = scaled({0.92, 0.92, 0.98}, 0.8 + 0.2 * rock);
    // Up to 25% of the horizon's sky colour is mixed in as haze, fading to none at depth 0.25.
    return mix(colour, sky(u, horizon), 0.25 * (1 - std::clamp(depth * 4, 0.0, 1.0)));
}

static SceneryColour meadow(double u, double v) {
    double grass = scenery_noise(u * 14, v * 30, grass_seed);
    // Shade falls from 1.1 at the shore to 0.5 one third of a unit below it.
    double shade = 1.1 - 0.6 * std::clamp((v - shore) * 3, 0.0, 1.0);
    SceneryColour colour = scaled({0.16 + 0.25 * grass, 0.36 + 0.30 * grass, 0.08 + 0.08 * grass}, shade);
    // Flowers live on a grid of 1/300-unit cells; a hash below 12 modulo 1000 makes a flower,
    // yellow when odd and red when even.
    uint32_t flower = scenery_hash(uint32_t(int(std::floor(u * 300))), uint32_t(int(std::floor(v * 300))), flower_seed);
    if (flower % 1000 < 12) return flower % 2 ? SceneryColour{0.95, 0.85, 0.20} : SceneryColour{0.85, 0.20, 0.25};
    return colour;
}

// Same band as scenery_landscape's lake: the horizon is included, the shore is not.
bool scenery_on_lake(double v) { return v >= horizon && v < shore; }

SceneryColour scenery_landscape(double u, double v) {
    if (v < horizon) return above_water(u, v);
    if (v >= shore) return meadow(u, v);
    // The u offset is at most 0.004, with its phase jittered by noise, giving horizontal ripples.
    double ripple = 0.004 * std::sin(v * 260 + 6 * scenery_noise(u * 6, v * 30, ripple_seed));
    // The shore row 0.74 mirrors world row 0.38.
    SceneryColour mirrored = above_water(u + ripple, 2 * horizon - v);
    return {0.02 + 0.72 * mirrored.red, 0.05 + 0.72 * mirrored.green, 0.10 + 0.72 * mirrored.blue};
}

// Samples pixel centres: at centre (0.8, 0.5) and zoom 1, u runs from 0.0025 to 1.5975 and v from
// 0.0025 to 0.9975; rows are stored top to bottom.
std::vector<SceneryColour> scenery_render(const SceneryView& view) {
    std::vector<SceneryColour> out;
    out.reserve(size_t(picture_bytes));
    double unit = pixels_a_unit * view.zoom;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            out.push_back(scenery_landscape(view.centre_u + (x - 159.5) / unit, view.centre_v + (y - 99.5) / unit));
    return out;
}

// 0.5 becomes lround(31.5) = 32; clamping first keeps glow and dither offsets in range.
uint8_t scenery_dac(double level) { return uint8_t(std::lround(std::clamp(level, 0.0, 1.0) * 63)); }

using Dac = std::array<int, 3>;

static Dac dac_of(const SceneryColour& c) { return {scenery_dac(c.red), scenery_dac(c.green), scenery_dac(c.blue)}; }

// Returns the widest channel range over [begin, end) and sets channel to it, with ties kept by the
// earlier channel; the range must not be empty.
static int spread(const std::vector<Dac>& colours, size_t begin, size_t end, int& channel) {
    int widest = -1;
    for (int c = 0; c < 3; ++c) {
        auto [low, high] = std::minmax_element(colours.begin() + long(begin), colours.begin() + long(end),
                                               [c](const Dac& a, const Dac& b) { return a[size_t(c)] < b[size_t(c)]; });
        int width = (*high)[size_t(c)] - (*low)[size_t(c)];
        if (width > widest) {
            widest = width;
            channel = c;
        }
    }
    return widest;
}

// Half-open index range into the colour list; sorting happens only inside a box, so boxes stay
// contiguous and disjoint.
struct Box {
    size_t begin, end;
};

// Splits the box whose colours spread widest at the median of that channel, until there are
// `count` boxes or none can be split.
static std::vector<Box> median_cut(std::vector<Dac>& colours, int count) {
    std::vector<Box> boxes{{0, colours.size()}};
    while (int(boxes.size()) < count) {
        int widest = 0, channel = 0;
        size_t chosen = boxes.size();
        for (size_t i = 0; i < boxes.size(); ++i) {
            int c = 0;
            int width = spread(colours, boxes[i].begin, boxes[i].end, c);
            if (width > widest) {
                widest = width;
                channel = c;
                chosen = i;
            }
        }
        // Only a box with width above 0 can be chosen, so when every box holds one colour the loop
        // stops with fewer than count boxes.
        if (chosen == boxes.size()) break;
        Box box = boxes[chosen];
        auto first = colours.begin() + long(box.begin), last = colours.begin() + long(box.end);
        std::sort(first, last, [channel](const Dac& a, const Dac& b) { return a[size_t(channel)] < b[size_t(channel)]; });
        // Equal values must not straddle the split. With channel values 5,5,5,9, middle 2 walks
        // down to 0, then restarts and walks up to 3, giving 5,5,5 | 9; width above 0 guarantees a
        // change before end.
        size_t middle = box.begin + (box.end - box.begin) / 2;
        while (middle > box.begin && colours[middle][size_t(channel)] == colours[middle - 1][size_t(channel)]) --middle;
        if (middle == box.begin) {
            middle = box.begin + (box.end - box.begin) / 2;
            while (middle < box.end && colours[middle][size_t(channel)] == colours[middle - 1][size_t(channel)]) ++middle;
        }
        boxes[chosen] = {box.begin, middle};
        boxes.push_back({middle, box.end});
    }
    return boxes;
}

// Rounds each mean to the nearest level by adding n / 2: a sum of 7 over 2 colours gives 4.
static Dac mean_of(const std::vector<Dac>& colours, const Box& box) {
    Dac sum{0, 0, 0};
    for (size_t i = box.begin; i < box.end; ++i)
        for (size_t c = 0; c < 3; ++c) sum[c] += colours[i][c];
    long n = long(box.end - box.begin);
    for (int& s : sum) s = int((s + n / 2) / n);
    return sum;
}

// Only the entries after the last written one keep their old values, and fewer than count entries
// are written when the picture has fewer distinct 6-bit colours.
void scenery_fit_palette(const std::vector<SceneryColour>& picture, Bytes& palette, int first, int count) {
    std::vector<Dac> colours;
    colours.reserve(picture.size());
    for (const SceneryColour& c : picture) colours.push_back(dac_of(c));
    std::vector<Box> boxes = median_cut(colours, count);
    std::vector<Dac> entries;
    for (const Box& box : boxes) {
        // A twin steps +1 through red, green, blue, then -1 through each, and so on: (10,20,30)
        // becomes (11,20,30), then (11,21,30).
        Dac entry = mean_of(colours, box);
        // No two entries alike: a twin is moved a level at a time until it stands alone.
        for (int nudge = 0; std::find(entries.begin(), entries.end(), entry) != entries.end(); ++nudge)
            entry[size_t(nudge % 3)] = std::clamp(entry[size_t(nudge % 3)] + (nudge / 3 % 2 ? -1 : 1), 0, 63);
        entries.push_back(entry);
    }
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t c = 0; c < 3; ++c) palette[3 * (size_t(first) + i) + c] = uint8_t(entries[i][c]);
}

// The nearest of the entries to a 6-bit colour, each asked once.
struct NearestEntry {
    // The palette is held by reference, so it must outlive this object and stay unchanged while
    // found caches answers.
    const Bytes& palette;
    int first, count;
    std::unordered_map<int, uint8_t> found;

    uint8_t operator()(const Dac& colour) {
        // The three 6-bit levels packed into 18 bits, one key for each colour: (1,2,3) gives 4096
        // + 128 + 3 = 4227.
        int key = colour[0] << 12 | colour[1] << 6 | colour[2];
        auto at = found.find(key);
        if (at != found.end()) return at->second;
        // Strict < keeps the lowest index among equal distances; with count 0 the answer is first.
        int best = first, best_distance = 1 << 30;
        for (int i = first; i < first + count; ++i) {
            int distance = 0;
            for (size_t c = 0; c < 3; ++c) {
                int d = colour[c] - palette[3 * size_t(i) + c];
                distance += d * d;
            }
            if (distance < best_distance) {
                best_distance = distance;
                best = i;
            }
        }
        return found[key] = uint8_t(best);
    }
};

// The 8 x 8 Bayer matrix: thresholds 0 to 63 in the order that spreads them most evenly.
static int bayer(int x, int y) {
    // Each bit of x and y gives two bits, x xor y and then y, with bit 0 going highest: (1,0)
    // gives 32 and (1,1) gives 16.
    int value = 0;
    for (int bit = 0; bit < 3; ++bit) {
        int bx = x >> bit & 1, by = y >> bit & 1;
        value |= ((bx ^ by) << 1 | by) << (2 * (2 - bit));
    }
    return value;
}

Bytes scenery_dither(const std::vector<SceneryColour>& picture, const Bytes& palette, int first, int count,
                     const Bytes& keep) {
    // Offsets reach just under 3 DAC levels either way.
    constexpr double dither_spread = 6.0 / 63;
    NearestEntry nearest{palette, first, count, {}};
    Bytes out(picture_bytes);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            size_t i = size_t(y * screen_width + x);
            // A non-empty keep must cover every pixel; index 0 there cannot be kept, since 0 means
            // dither.
            if (!keep.empty() && keep[i]) {
                out[i] = keep[i];
                continue;
            }
            // The +0.5 centres the 64 thresholds so the offsets average 0; all three channels move
            // together.
            double offset = ((bayer(x & 7, y & 7) + 0.5) / 64 - 0.5) * dither_spread;
            const SceneryColour& c = picture[i];
            out[i] = nearest(dac_of({c.red + offset, c.green + offset, c.blue + offset}));
        }
    return out;
}
