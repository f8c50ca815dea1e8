/*
 * Builds a PNG file in memory from 8-bit RGB rows. compress_rows puts a filter byte of none before
 * each row and deflates all of them as one zlib stream. thumbnail_png_encode then writes the
 * signature and three chunks (IHDR with size and colour type, IDAT with the stream, and an empty
 * IEND), each framed by put_chunk. The result is empty when zlib fails.
 */
#include "front_ends/thumbnail/thumbnail_png.h"

#include <zlib.h>

#include <cstring>

using Bytes = std::vector<uint8_t>;

constexpr uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t bits_per_channel = 8;
constexpr uint8_t colour_type_rgb = 2;
constexpr uint8_t filter_none = 0;

static void put_u32_big_endian(Bytes& to, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) to.push_back(uint8_t(value >> shift));
}

// Length, type, data, and the CRC of type and data.
static void put_chunk(Bytes& png, const char* type, const Bytes& data) {
    put_u32_big_endian(png, uint32_t(data.size()));
    // The CRC covers the type and data but not the length, so it starts here.
    size_t type_at = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put_u32_big_endian(png, uint32_t(crc32(0, png.data() + type_at, uInt(png.size() - type_at))));
}

// Each row behind its filter byte, deflated as one zlib stream.
static bool compress_rows(const uint8_t* rgb, int width, int height, Bytes& compressed) {
    size_t row_bytes = size_t(width) * 3;
    // Each row is one byte longer for its filter byte: width 320 gives 961 bytes a row.
    Bytes rows((row_bytes + 1) * size_t(height));
    for (size_t y = 0; y < size_t(height); ++y) {
        rows[y * (row_bytes + 1)] = filter_none;
        std::memcpy(&rows[y * (row_bytes + 1) + 1], rgb + y * row_bytes, row_bytes);
    }
    // compressBound is the worst case, so one compress2 call always has room; the buffer is then
    // cut to the size written.
    uLongf size = compressBound(uLong(rows.size()));
    compressed.resize(size);
    if (compress2(compressed.data(), &size, rows.data(), uLong(rows.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    compressed.resize(size);
    return true;
}

Bytes thumbnail_png_encode(const uint8_t* rgb, int width, int height) {
    Bytes compressed;
    if (!compress_rows(rgb, width, height, compressed)) return {};
    Bytes header;
    put_u32_big_endian(header, uint32_t(width));
    put_u32_big_endian(header, uint32_t(height));
    header.insert(header.end(), {bits_per_channel, colour_type_rgb, 0, 0, 0});  // deflate, no interlace
    Bytes png(std::begin(png_signature), std::end(png_signature));
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", compressed);
    // With no data, IEND's length is 0 and its CRC covers only the type.
    put_chunk(png, "IEND", {});
    return png;
}
