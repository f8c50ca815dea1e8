#include "fli/decoders.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pc/display.h"
#include "pc/far_pointer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr size_t block_bytes = 16;
constexpr uint16_t largest_clear_piece_words = 32'000;

static uint16_t read_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// n bytes at offset position of an area of room bytes; what falls outside the area is dropped.
static void put_literal(uint8_t* area, size_t room, size_t position, const uint8_t* source, size_t n) {
    if (position >= room) return;
    std::memcpy(area + position, source, std::min(n, room - position));
}

static void put_run(uint8_t* area, size_t room, size_t position, uint8_t value, size_t n) {
    if (position >= room) return;
    std::memset(area + position, value, std::min(n, room - position));
}

// Short packets are the cost of a busy frame, and which kind comes next cannot be predicted.
// So a packet is whole 16-byte blocks of either its literal bytes or its value repeated, chosen
// without a branch, stored into a scratch copy of the line, which is then copied to the
// picture. Long packets of FLI_LC and the end of a payload take the exact path.
#if defined(__SSE2__)
struct ByteMasks {
    alignas(16) uint8_t mask[block_bytes + 1][block_bytes];
};

static constexpr ByteMasks make_byte_masks() {
    ByteMasks masks{};
    for (size_t n = 0; n <= block_bytes; ++n)
        for (size_t i = 0; i < n; ++i) masks.mask[n][i] = 0xFF;
    return masks;
}

static constexpr ByteMasks byte_masks = make_byte_masks();

static inline __m128i load_block(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

static inline void store_block(uint8_t* p, __m128i bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes); }

static inline __m128i select_bytes(__m128i mask, __m128i if_set, __m128i if_clear) {
    return _mm_or_si128(_mm_and_si128(mask, if_set), _mm_andnot_si128(mask, if_clear));
}

static inline __m128i repeated_byte(uint8_t value) {
    return _mm_set1_epi64x(int64_t(value * 0x0101010101010101ull));
}

static inline __m128i mask_of_first(size_t n) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(byte_masks.mask[n]));
}

// A packet of n bytes (up to 128) as whole 16-byte blocks at out: its literal bytes at data, or
// data[0] repeated for a run. The bytes past n are left for the packets after it to overwrite.
constexpr size_t longest_packet_blocks = 128 + block_bytes;

static inline void store_packet_blocks(uint8_t* out, const uint8_t* data, bool run, size_t n) {
    __m128i choose_run = mask_of_first(run ? block_bytes : 0);
    __m128i repeated = repeated_byte(data[0]);
    store_block(out, select_bytes(choose_run, repeated, load_block(data)));
    for (size_t i = block_bytes; i < n; i += block_bytes)
        store_block(out + i, select_bytes(choose_run, repeated, load_block(data + i)));
}
#endif

// Every byte one FLI_BRUN line's packets can cover: 255 packets of 128.
constexpr size_t longest_run_line = 255 * 128;

void decode_color_chunk(const uint8_t* payload, const uint8_t* end, ColorMap* color_map) {
    if (end - payload < 2) return;
    int packets = read_u16(payload);
    const uint8_t* p = payload + 2;
    int index = 0;
    for (; packets > 0 && end - p >= 2 && index < 256; --packets) {
        index += p[0];
        int count = p[1] == 0 ? 256 : p[1];
        p += 2;
        int present = int(std::min<std::ptrdiff_t>(count, (end - p) / 3));
        int kept = std::clamp(256 - index, 0, present);
        if (kept > 0) std::memcpy(color_map->rgb + 3 * index, p, size_t(3 * kept));
        if (present < count) return;
        p += 3 * count;
        index += count;
    }
}

// A line of FLI_LC is decoded into a scratch copy of its row, a little more than 320 bytes;
// bytes a packet leaves alone are taken from the picture, which the line does not change until
// it is copied back.
constexpr size_t delta_window = screen_width + 2 * block_bytes;

struct DeltaLine {
    uint8_t* row;    // the row in the picture
    size_t room;     // picture bytes from the row start on
    uint8_t* scratch;
    size_t window;   // bytes of the row held in scratch
};

static void put_delta_literal(const DeltaLine& line, size_t position, const uint8_t* source, size_t n) {
    if (position < line.window) {
        size_t k = std::min(n, line.window - position);
        std::memcpy(line.scratch + position, source, k);
        position += k, source += k, n -= k;
    }
    if (n) put_literal(line.row, line.room, position, source, n);
}

static void put_delta_run(const DeltaLine& line, size_t position, uint8_t value, size_t n) {
    if (position < line.window) {
        size_t k = std::min(n, line.window - position);
        std::memset(line.scratch + position, value, k);
        position += k, n -= k;
    }
    if (n) put_run(line.row, line.room, position, value, n);
}

#if defined(__SSE2__)
// A packet of up to 32 bytes as two 16-byte blocks into the scratch row: the bytes past the
// packet are the picture's, as the line found them.
static inline void store_packet_over_row(const DeltaLine& line, size_t at, const uint8_t* data, bool run, size_t n) {
    __m128i choose_run = mask_of_first(run ? block_bytes : 0);
    __m128i repeated = repeated_byte(data[0]);
    size_t in_first = n < block_bytes ? n : block_bytes;
    __m128i first = select_bytes(choose_run, repeated, load_block(data));
    __m128i second = select_bytes(choose_run, repeated, load_block(data + block_bytes));
    store_block(line.scratch + at, select_bytes(mask_of_first(in_first), first, load_block(line.row + at)));
    store_block(line.scratch + at + block_bytes,
                select_bytes(mask_of_first(n - in_first), second, load_block(line.row + at + block_bytes)));
}
#endif

// A whole window of a row, between the picture and the scratch row: block moves, which a short
// copy's string instruction is much slower than.
static void copy_window(uint8_t* destination, const uint8_t* source, size_t n) {
#if defined(__SSE2__)
    if (n == delta_window) {
        for (size_t i = 0; i < delta_window; i += block_bytes) store_block(destination + i, load_block(source + i));
        return;
    }
#endif
    std::memcpy(destination, source, n);
}

// One line of FLI_LC: skip, then a literal (size >= 0) or a run (size < 0). False when the
// payload ran out.
static bool decode_delta_packets(const uint8_t*& p, const uint8_t* end, const DeltaLine& line, int packets) {
    size_t position = 0;
    for (; packets > 0; --packets) {
#if defined(__SSE2__)
        if (end - p >= std::ptrdiff_t(2 + 2 * block_bytes)) {
            size_t at = position + p[0];
            int size = int8_t(p[1]);
            bool run = size < 0;
            size_t n = size_t(run ? -size : size);
            if (n <= 2 * block_bytes && at + 2 * block_bytes <= line.window) {
                store_packet_over_row(line, at, p + 2, run, n);
                p += 2 + (run ? 1 : n);
                position = at + n;
                continue;
            }
        }
#endif
        if (end - p < 2) return false;
        position += p[0];
        int size = int8_t(p[1]);
        p += 2;
        if (size >= 0) {
            size_t n = std::min(size_t(size), size_t(end - p));
            put_delta_literal(line, position, p, n);
            if (n < size_t(size)) return false;
            p += n;
            position += n;
        } else {
            if (p >= end) return false;
            put_delta_run(line, position, *p++, size_t(-size));
            position += size_t(-size);
        }
    }
    return true;
}

void decode_line_delta(const uint8_t* payload, const uint8_t* end, uint8_t* pixels) {
    if (end - payload < 4) return;
    size_t row = size_t(read_u16(payload)) * screen_width;
    int lines = read_u16(payload + 2);
    const uint8_t* p = payload + 4;
    alignas(16) uint8_t scratch[delta_window];
    for (; lines > 0 && row < picture_bytes; --lines, row += screen_width) {
        if (p >= end) return;
        int packets = *p++;
        if (packets == 0) continue;
        DeltaLine line{pixels + row, picture_bytes - row, scratch, std::min(delta_window, picture_bytes - row)};
        copy_window(scratch, line.row, line.window);
        bool complete = decode_delta_packets(p, end, line, packets);
        copy_window(line.row, scratch, line.window);
        if (!complete) return;
    }
}

// One line of FLI_BRUN into the scratch line: a run (size >= 0) or a literal (size < 0); the
// signs run the other way from FLI_LC. Every packet starts where the one before it ended, so a
// 16-byte store past a short packet is overwritten by the packets after it, and what lies past
// the line's last packet is never copied to the picture. False when the payload ran out.
static bool decode_run_packets(const uint8_t*& p, const uint8_t* end, uint8_t* line, int packets, size_t& covered) {
    covered = 0;
    for (; packets > 0; --packets) {
#if defined(__SSE2__)
        if (end - p >= std::ptrdiff_t(1 + longest_packet_blocks)) {
            int size = int8_t(p[0]);
            bool run = size >= 0;
            size_t n = size_t(run ? size : -size);
            store_packet_blocks(line + covered, p + 1, run, n);
            p += 1 + (run ? 1 : n);
            covered += n;
            continue;
        }
#endif
        if (p >= end) return false;
        int size = int8_t(*p++);
        if (size >= 0) {
            if (p >= end) return false;
            std::memset(line + covered, *p++, size_t(size));
            covered += size_t(size);
        } else {
            size_t n = std::min(size_t(-size), size_t(end - p));
            std::memcpy(line + covered, p, n);
            covered += n;
            if (n < size_t(-size)) return false;
            p += n;
        }
    }
    return true;
}

void decode_byte_run(const uint8_t* payload, const uint8_t* end, uint8_t* pixels, uint16_t lines) {
    const uint8_t* p = payload;
    alignas(16) uint8_t line[longest_run_line + block_bytes];
    size_t row = 0;
    for (int y = 0; y < lines && row < picture_bytes; ++y, row += screen_width) {
        if (p >= end) return;
        int packets = *p++;
        size_t covered = 0;
        bool complete = decode_run_packets(p, end, line, packets, covered);
        put_literal(pixels, picture_bytes, row, line, covered);
        if (!complete) return;
    }
}

void decode_copy_chunk(const uint8_t* payload, const uint8_t* end, uint8_t* pixels) {
    std::ptrdiff_t words = std::min<std::ptrdiff_t>(picture_bytes / 2, (end - payload) / 2);
    if (words > 0) copy_words(payload, pixels, uint16_t(words));
}

void clear_pixels(const ScreenBuffer* screen) {
    uint32_t count = uint32_t(screen->bytes_per_row) * screen->height;
    clear_bytes(screen->pixels, int32_t(count));
}

void clear_bytes(uint8_t* destination, int32_t count) {
    int32_t words = count / 2;
    Address address = far_address(destination);
    while (words > 0) {
        uint16_t piece = uint16_t(std::min<int32_t>(words, largest_clear_piece_words));
        fill_words(0, far_pointer(address), piece);
        address = normalize_pointer({address.segment, uint16_t(address.offset + 2 * piece)});
        words -= piece;
    }
}

void fill_words(uint16_t value, uint8_t* destination, uint16_t count) {
    if (uint8_t(value) == uint8_t(value >> 8)) {
        std::memset(destination, uint8_t(value), size_t(count) * 2);
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        destination[2 * i] = uint8_t(value);
        destination[2 * i + 1] = uint8_t(value >> 8);
    }
}

void copy_words(const uint8_t* source, uint8_t* destination, uint16_t count) {
    std::memcpy(destination, source, size_t(count) * 2);
}
