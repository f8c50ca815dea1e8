#include "fli/decoders.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "machine/memory.h"
#include "pc/address.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr size_t block_bytes = 16;
constexpr uint16_t largest_clear_piece_words = 32'000;

static uint16_t read_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

static size_t round_up_to_block(size_t n) { return (n + block_bytes - 1) & ~(block_bytes - 1); }

// Short packets are the cost of a busy frame, so a packet is written as whole 16-byte blocks
// where the bytes around it allow: the block's bytes past the packet are written back as they
// were. Elsewhere memcpy and memset do it.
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

static inline void store_first_bytes(uint8_t* destination, __m128i bytes, size_t n) {
    __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(byte_masks.mask[n]));
    __m128i* out = reinterpret_cast<__m128i*>(destination);
    __m128i old = _mm_loadu_si128(out);
    _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(mask, bytes), _mm_andnot_si128(mask, old)));
}

static inline void copy_blocks(uint8_t* destination, const uint8_t* source, size_t n) {
    for (; n >= block_bytes; n -= block_bytes, destination += block_bytes, source += block_bytes)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)));
    if (n) store_first_bytes(destination, _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)), n);
}

static inline void fill_blocks(uint8_t* destination, uint8_t value, size_t n) {
    __m128i bytes = _mm_set1_epi8(char(value));
    for (; n >= block_bytes; n -= block_bytes, destination += block_bytes)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), bytes);
    if (n) store_first_bytes(destination, bytes, n);
}
#else
static inline void copy_blocks(uint8_t* destination, const uint8_t* source, size_t n) {
    std::memcpy(destination, source, n);
}
static inline void fill_blocks(uint8_t* destination, uint8_t value, size_t n) {
    std::memset(destination, value, n);
}
#endif

// n literal bytes to picture offset position; source has at least n bytes before source_end.
static inline void put_literal(uint8_t* pixels, size_t position, const uint8_t* source,
                               const uint8_t* source_end, size_t n) {
    size_t blocks = round_up_to_block(n);
    if (position + blocks <= fli_picture_bytes && size_t(source_end - source) >= blocks) {
        copy_blocks(pixels + position, source, n);
        return;
    }
    if (position >= fli_picture_bytes) return;
    std::memcpy(pixels + position, source, std::min(n, fli_picture_bytes - position));
}

static inline void put_run(uint8_t* pixels, size_t position, uint8_t value, size_t n) {
    if (position + round_up_to_block(n) <= fli_picture_bytes) {
        fill_blocks(pixels + position, value, n);
        return;
    }
    if (position >= fli_picture_bytes) return;
    std::memset(pixels + position, value, std::min(n, fli_picture_bytes - position));
}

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

// One line of FLI_LC: skip, then a literal (size >= 0) or a run (size < 0). False when the
// payload ran out.
static bool decode_delta_line(const uint8_t*& p, const uint8_t* end, uint8_t* pixels, size_t position) {
    if (p >= end) return false;
    int packets = *p++;
    for (; packets > 0; --packets) {
        if (end - p < 2) return false;
        position += p[0];
        int size = int8_t(p[1]);
        p += 2;
        if (size >= 0) {
            size_t n = size_t(size);
            if (size_t(end - p) < n) {
                put_literal(pixels, position, p, end, size_t(end - p));
                return false;
            }
            put_literal(pixels, position, p, end, n);
            p += n;
            position += n;
        } else {
            if (p >= end) return false;
            put_run(pixels, position, *p++, size_t(-size));
            position += size_t(-size);
        }
    }
    return true;
}

void decode_line_delta(const uint8_t* payload, const uint8_t* end, uint8_t* pixels) {
    if (end - payload < 4) return;
    size_t row = size_t(read_u16(payload)) * fli_row_stride;
    int lines = read_u16(payload + 2);
    const uint8_t* p = payload + 4;
    for (; lines > 0 && row < fli_picture_bytes; --lines, row += fli_row_stride)
        if (!decode_delta_line(p, end, pixels, row)) return;
}

// One line of FLI_BRUN: a run (size >= 0) or a literal (size < 0); the signs run the other way
// from FLI_LC. False when the payload ran out.
static bool decode_run_line(const uint8_t*& p, const uint8_t* end, uint8_t* pixels, size_t position) {
    if (p >= end) return false;
    int packets = *p++;
    for (; packets > 0; --packets) {
        if (p >= end) return false;
        int size = int8_t(*p++);
        if (size >= 0) {
            if (p >= end) return false;
            put_run(pixels, position, *p++, size_t(size));
            position += size_t(size);
        } else {
            size_t n = size_t(-size);
            if (size_t(end - p) < n) {
                put_literal(pixels, position, p, end, size_t(end - p));
                return false;
            }
            put_literal(pixels, position, p, end, n);
            p += n;
            position += n;
        }
    }
    return true;
}

void decode_byte_run(const uint8_t* payload, const uint8_t* end, uint8_t* pixels, uint16_t lines) {
    const uint8_t* p = payload;
    size_t row = 0;
    for (int line = 0; line < lines && row < fli_picture_bytes; ++line, row += fli_row_stride)
        if (!decode_run_line(p, end, pixels, row)) return;
}

void decode_copy_chunk(const uint8_t* payload, const uint8_t* end, uint8_t* pixels) {
    std::ptrdiff_t words = std::min<std::ptrdiff_t>(fli_picture_bytes / 2, (end - payload) / 2);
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
        fill_words(0, host_pointer(address), piece);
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
