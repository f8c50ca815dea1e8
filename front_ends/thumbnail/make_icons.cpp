// make_icons DEMO.fli FOLDER SIZE...: Tavrin's icons, one FOLDER/icon-SIZE.png of SIZE x SIZE
// pixels for each SIZE, drawn from the demo: the player on the stand-in ended at the demo's
// frame 5 by the thumbnailer's front end, and of that picture the square in the middle as a VGA
// monitor shows it (4:3, each pixel 1.2 times as tall as wide: 240 columns by all 200 rows), each
// icon pixel the area-weighted mean of the picture's colours it covers, written by the
// thumbnailer's PNG writer. A build tool: the desktop's and the page's icons. Icons are many
// times smaller than the picture, where the area scaler, made for pictures at least half the
// size, would leave out some of the pixels an icon pixel covers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "front_ends/thumbnail/thumbnail_front_end.h"
#include "front_ends/thumbnail/thumbnail_png.h"
#include "machine/exit.h"
#include "machine/machine.h"
#include "machine/vga.h"
#include "player/playlist.h"

// The ball high in its bounce and whole in the square; the sky and floor behind it.
constexpr int icon_frame = 5;
constexpr int largest_icon = 1024;

static std::string folder;
static std::vector<int> sizes;

static bool parse_size(const std::string& text, int& size) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    size = std::stoi(text);
    return size >= 1 && size <= largest_icon;
}

constexpr int square_columns = 240;
constexpr int square_left = (screen_width - square_columns) / 2;

// A DAC value (6 bits) as 8, as the screen shows it: 63 is full white.
static double widened(uint8_t value) { return double((value << 2) | (value >> 4)); }

// The parts of source pixels [first, first + count) that output pixel `index` of `outputs` covers,
// each weighted by the share of the output pixel it fills.
struct Cover {
    int source;
    double weight;
};

static std::vector<Cover> covers(int index, int outputs, int first, int count) {
    double start = double(index) * count / outputs, end = double(index + 1) * count / outputs;
    std::vector<Cover> parts;
    for (int s = int(std::floor(start)); s < count && s < end; ++s) {
        double covered = std::min(end, double(s + 1)) - std::max(start, double(s));
        if (covered > 0) parts.push_back({first + s, covered * outputs / count});
    }
    return parts;
}

// The icon as 8-bit RGB rows.
static std::vector<uint8_t> icon_pixels(int size) {
    const uint8_t* pixels = thumbnail_front_end_pixels();
    const uint8_t* dac = thumbnail_front_end_dac();
    std::vector<uint8_t> rgb(size_t(size) * size_t(size) * 3);
    for (int y = 0; y < size; ++y) {
        std::vector<Cover> rows = covers(y, size, 0, screen_height);
        for (int x = 0; x < size; ++x) {
            std::vector<Cover> columns = covers(x, size, square_left, square_columns);
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (const Cover& row : rows)
                    for (const Cover& column : columns) {
                        uint8_t index = pixels[row.source * screen_width + column.source];
                        sum += row.weight * column.weight * widened(dac[index * 3 + c]);
                    }
                rgb[(size_t(y) * size_t(size) + size_t(x)) * 3 + size_t(c)] = uint8_t(std::clamp(std::lround(sum), 0L, 255L));
            }
        }
    }
    return rgb;
}

static bool write_icon(int size) {
    std::string path = folder + "/icon-" + std::to_string(size) + ".png";
    std::vector<uint8_t> png = thumbnail_png_encode(icon_pixels(size).data(), size, size);
    FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file && !png.empty() && std::fwrite(png.data(), 1, png.size(), file) == png.size();
    if (file && std::fclose(file) != 0) written = false;
    if (!written) std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
    return written;
}

// The player ended: at the frame taken, or on a demo it could not play.
static int finish() {
    if (!thumbnail_front_end_taken() || thumbnail_front_end_frame() != icon_frame) {
        std::fprintf(stderr, "make_icons: the demo did not show its frame %d\n", icon_frame);
        return 1;
    }
    for (int size : sizes)
        if (!write_icon(size)) return 1;
    return 0;
}

static void finish_on_exit(int) { std::exit(finish()); }

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_icons DEMO.fli FOLDER SIZE...\n");
        return 2;
    }
    folder = argv[2];
    for (int i = 3; i < argc; ++i) {
        int size = 0;
        if (!parse_size(argv[i], size)) {
            std::fprintf(stderr, "make_icons: a size is 1 to %d pixels: %s\n", largest_icon, argv[i]);
            return 2;
        }
        sizes.push_back(size);
    }
    machine_boot({ClockKind::simulated, &thumbnail_front_end});
    exit_set_hook(finish_on_exit);
    thumbnail_front_end_start(icon_frame);
    std::string program = "tavrin";
    std::vector<char*> player_argv{program.data(), argv[1], nullptr};
    player::main(2, player_argv.data());
    return finish();
}
