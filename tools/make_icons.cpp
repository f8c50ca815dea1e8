// make_icons FOLDER SIZE...: Tavrin's icons, one FOLDER/icon-SIZE.png of SIZE x SIZE pixels for
// each SIZE, drawn from a picture of the demo: the square in the middle of the picture as a VGA
// monitor shows it (4:3, each pixel 1.2 times as tall as wide: 240 columns by all 200 rows), each
// icon pixel the area-weighted mean of the picture's colours it covers.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/demo.h"

// The ball high in its bounce and whole in the square; the sky and floor behind it.
constexpr int icon_frame = 4;
constexpr int square_columns = 240;
constexpr int square_left = (screen_width - square_columns) / 2;
constexpr int largest_icon = 1024;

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
static Bytes icon_pixels(const WriterFrame& frame, int size) {
    Bytes rgb(size_t(size) * size * 3);
    for (int y = 0; y < size; ++y) {
        std::vector<Cover> rows = covers(y, size, 0, screen_height);
        for (int x = 0; x < size; ++x) {
            std::vector<Cover> columns = covers(x, size, square_left, square_columns);
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (const Cover& row : rows)
                    for (const Cover& column : columns) {
                        uint8_t index = frame.pixels[size_t(row.source * screen_width + column.source)];
                        sum += row.weight * column.weight * widened(frame.palette[size_t(index * 3 + c)]);
                    }
                rgb[(size_t(y) * size + x) * 3 + c] = uint8_t(std::clamp(std::lround(sum), 0L, 255L));
            }
        }
    }
    return rgb;
}

static void put_u32_big_endian(Bytes& to, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) to.push_back(uint8_t(value >> shift));
}

static void put_chunk(Bytes& png, const char* type, const Bytes& data) {
    put_u32_big_endian(png, uint32_t(data.size()));
    size_t type_at = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put_u32_big_endian(png, uint32_t(crc32(0, png.data() + type_at, uInt(png.size() - type_at))));
}

// An 8-bit RGB PNG; empty when the picture cannot be compressed.
static Bytes encode_png(const Bytes& rgb, int size) {
    Bytes rows;
    size_t row_bytes = size_t(size) * 3;
    for (int y = 0; y < size; ++y) {
        rows.push_back(0);  // no filter
        rows.insert(rows.end(), rgb.begin() + long(y * row_bytes), rgb.begin() + long((y + 1) * row_bytes));
    }
    uLongf compressed_size = compressBound(uLong(rows.size()));
    Bytes compressed(compressed_size);
    if (compress2(compressed.data(), &compressed_size, rows.data(), uLong(rows.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    compressed.resize(compressed_size);

    Bytes header;
    put_u32_big_endian(header, uint32_t(size));
    put_u32_big_endian(header, uint32_t(size));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits a channel, RGB, deflate, no interlace
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", compressed);
    put_chunk(png, "IEND", {});
    return png;
}

static bool parse_size(const std::string& text, int& size) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    size = std::stoi(text);
    return size >= 1 && size <= largest_icon;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_icons FOLDER SIZE...\n");
        return 2;
    }
    WriterFrame frame = demo_frames()[icon_frame];
    for (int i = 2; i < argc; ++i) {
        int size = 0;
        if (!parse_size(argv[i], size)) {
            std::fprintf(stderr, "make_icons: a size is 1 to %d pixels: %s\n", largest_icon, argv[i]);
            return 2;
        }
        std::string path = std::string(argv[1]) + "/icon-" + argv[i] + ".png";
        Bytes png = encode_png(icon_pixels(frame, size), size);
        if (png.empty() || !write_file(path, png)) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
