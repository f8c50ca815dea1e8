#include "front_ends/export/export_encoder.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <vector>

#include "front_ends/common/area_scaler.h"
#include "front_ends/export/export_gif.h"
#include "front_ends/export/export_libav.h"
#include "front_ends/export/export_mkv.h"
#include "machine/front_end.h"
#include "machine/vga.h"

constexpr uint32_t opaque = 0xFF000000;

enum class Writer { own_mkv, own_gif, libav };

struct FormatChoice {
    ExportFormat format;
    const char* extension;
    Writer writer;
};

// mkv keeps every colour: FFV1 on 8-bit RGB through our own coder and muxer
// (front_ends/export/export_mkv.h), which code pictures on every core while the player runs and
// do not code again a slice that did not change. gif carries each frame's own 256-colour palette
// through our own writer (front_ends/export/export_gif.h): libavcodec's GIF encoder compares
// indices, not colours, with the frame before, so a frame whose palette changed back keeps old
// colours, and it sends the pixels of an entry that repeats an earlier entry's colour to entry
// 0's. mp4 and apng go through libav (front_ends/export/export_libav.h).
static constexpr FormatChoice format_choices[] = {
    {ExportFormat::mkv, ".mkv", Writer::own_mkv},
    {ExportFormat::mp4, ".mp4", Writer::libav},
    {ExportFormat::gif, ".gif", Writer::own_gif},
    {ExportFormat::apng, ".apng", Writer::libav},
};

struct Encoder {
    const FormatChoice* choice = nullptr;
    int width = 0, height = 0;  // output pixels
    bool scaled = false;
    AreaScaler scaler;
    std::vector<uint32_t> colours;  // the picture at the output size, 32-bit BGR0
    std::vector<uint8_t> indices;   // a scaled GIF picture, in its palette's entries
    int64_t end = 0;                // of the last picture, in refreshes
};

static Encoder encoder;

static const FormatChoice& choice_of(ExportFormat format) {
    for (const FormatChoice& choice : format_choices)
        if (choice.format == format) return choice;
    return format_choices[0];
}

bool export_encoder_format_of(const std::string& path, ExportFormat& format) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const FormatChoice& choice : format_choices) {
        std::string extension = choice.extension;
        bool has_name = lower.size() > extension.size() && lower[lower.size() - extension.size() - 1] != '/';
        if (has_name && lower.compare(lower.size() - extension.size(), extension.size(), extension) == 0) {
            format = choice.format;
            return true;
        }
    }
    return false;
}

bool export_encoder_needs_libav(ExportFormat format) { return choice_of(format).writer == Writer::libav; }

// GIF says nothing of its pixels' shape (5:6 only as 53:64, which no viewer heeds).
static bool open_gif(const ExportTarget& target, std::string& error) {
    if (encoder.scaled) {
        encoder.colours.resize(size_t(target.width) * size_t(target.height));
        encoder.indices.resize(encoder.colours.size());
    }
    if (export_gif_open(target.path, target.width, target.height, error)) return true;
    error = "cannot open the file: " + error;
    return false;
}

static bool open_mkv(const ExportTarget& target, std::string& error) {
    encoder.colours.resize(size_t(target.width) * size_t(target.height));
    if (export_mkv_open({target.path, target.width, target.height, !encoder.scaled}, error)) return true;
    error = "cannot open the file: " + error;
    return false;
}

bool export_encoder_open(const ExportTarget& target, std::string& error) {
    export_encoder_abandon();
    encoder.choice = &choice_of(target.format);
    encoder.width = target.width;
    encoder.height = target.height;
    encoder.scaled = target.width != screen_width || target.height != screen_height;
    if (encoder.scaled) area_scaler_build(encoder.scaler, target.width, target.height);
    bool opened = false;
    switch (encoder.choice->writer) {
        case Writer::own_gif: opened = open_gif(target, error); break;
        case Writer::own_mkv: opened = open_mkv(target, error); break;
        case Writer::libav:
            encoder.colours.resize(size_t(target.width) * size_t(target.height));
            opened = export_libav_open(target, error);
            break;
    }
    if (!opened) export_encoder_abandon();
    return opened;
}

// (v << 2) | (v >> 4) takes the DAC's 6 bits to 8 with 63 full white, as the window does.
static uint32_t widen(uint8_t value) { return uint32_t(value << 2 | value >> 4); }

static void build_palette(const uint8_t* dac, uint32_t palette[256]) {
    for (int i = 0; i < 256; ++i)
        palette[i] = opaque | widen(dac[3 * i]) << 16 | widen(dac[3 * i + 1]) << 8 | widen(dac[3 * i + 2]);
}

// The picture in 32-bit colours at the output size, into rows pitch pixels apart.
static void draw_colours(const uint8_t* pixels, const uint32_t palette[256], uint32_t* out, size_t pitch) {
    if (encoder.scaled) {
        area_scaler_draw(encoder.scaler, pixels, palette, out, pitch);
        return;
    }
    for (int y = 0; y < screen_height; ++y, out += pitch, pixels += screen_width)
        for (int x = 0; x < screen_width; ++x) out[x] = palette[pixels[x]];
}

static int colour_distance(uint32_t a, uint32_t b) {
    int distance = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int difference = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        distance += difference * difference;
    }
    return distance;
}

// A scaled picture mixes colours on the boundaries of source pixels, more than one palette can
// hold: each output pixel takes the nearest colour of the frame's own palette, so that pixels
// inside a source pixel keep their colour exactly.
static void map_to_palette(const uint32_t palette[256], uint8_t* out, int linesize) {
    std::unordered_map<uint32_t, uint8_t> nearest;
    for (int i = 255; i >= 0; --i) nearest[palette[i]] = uint8_t(i);
    int width = encoder.width;
    for (int y = 0; y < encoder.height; ++y) {
        const uint32_t* row = encoder.colours.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            auto found = nearest.find(row[x]);
            if (found == nearest.end()) {
                int best = 0;
                auto best_distance = colour_distance(row[x], palette[0]);
                for (int i = 1; i < 256; ++i) {
                    auto distance = colour_distance(row[x], palette[i]);
                    if (distance < best_distance) {
                        best = i;
                        best_distance = distance;
                    }
                }
                found = nearest.emplace(row[x], uint8_t(best)).first;
            }
            out[size_t(y) * size_t(linesize) + size_t(x)] = found->second;
        }
    }
}

// A GIF delay is whole centiseconds: each change goes to the centisecond nearest its true time,
// so no change is ever more than half a centisecond off, however many frames come before it.
// A picture whose start and end round to the same centisecond is never seen in the file.
static int64_t centiseconds_of(int64_t refreshes) {
    return (refreshes * 200'000 + refresh_millihertz) / (2 * refresh_millihertz);
}

// The picture as entries of its own palette at the output size.
static const uint8_t* gif_indices(const uint8_t* pixels, const uint32_t palette[256]) {
    if (!encoder.scaled) return pixels;
    draw_colours(pixels, palette, encoder.colours.data(), size_t(encoder.width));
    map_to_palette(palette, encoder.indices.data(), encoder.width);
    return encoder.indices.data();
}

static bool add_to_gif(const uint8_t* pixels, const uint8_t* dac, int64_t centiseconds, std::string& error) {
    uint32_t palette[256];
    build_palette(dac, palette);
    if (export_gif_add(gif_indices(pixels, palette), palette, centiseconds, error)) return true;
    error = "cannot write: " + error;
    return false;
}

// Milliseconds, the nearest, of a count of refreshes.
static int64_t milliseconds_of(int64_t refreshes) {
    return (refreshes * 2'000'000 + refresh_millihertz) / (2 * refresh_millihertz);
}

static bool add_to_mkv(const uint8_t* pixels, const uint8_t* dac, int64_t first, std::string& error) {
    uint32_t palette[256];
    build_palette(dac, palette);
    draw_colours(pixels, palette, encoder.colours.data(), size_t(encoder.width));
    if (export_mkv_add(encoder.colours.data(), milliseconds_of(first), error)) return true;
    error = "cannot write: " + error;
    return false;
}

static bool add_to_libav(const uint8_t* pixels, const uint8_t* dac, int64_t first, int64_t end, std::string& error) {
    uint32_t palette[256];
    build_palette(dac, palette);
    draw_colours(pixels, palette, encoder.colours.data(), size_t(encoder.width));
    return export_libav_add(encoder.colours.data(), first, end, error);
}

bool export_encoder_add(const uint8_t* pixels, const uint8_t* dac, int64_t first, int64_t end, std::string& error) {
    switch (encoder.choice->writer) {
        case Writer::own_gif: {
            int64_t centiseconds = centiseconds_of(end) - centiseconds_of(first);
            return centiseconds <= 0 || add_to_gif(pixels, dac, centiseconds, error);
        }
        case Writer::own_mkv:
            if (end <= first) return true;
            encoder.end = end;
            return add_to_mkv(pixels, dac, first, error);
        case Writer::libav: return end <= first || add_to_libav(pixels, dac, first, end, error);
    }
    return false;
}

bool export_encoder_finish(std::string& error) {
    bool finished = false;
    switch (encoder.choice->writer) {
        case Writer::own_gif: finished = export_gif_finish(error); break;
        case Writer::own_mkv: finished = export_mkv_finish(milliseconds_of(encoder.end), error); break;
        case Writer::libav: finished = export_libav_finish(error); break;
    }
    if (!finished && encoder.choice->writer != Writer::libav) error = "cannot write the file's end: " + error;
    export_encoder_abandon();
    return finished;
}

void export_encoder_abandon() {
    export_gif_abandon();
    export_mkv_abandon();
    export_libav_abandon();
    encoder = {};
}
