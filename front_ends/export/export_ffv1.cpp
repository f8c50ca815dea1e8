#include "front_ends/export/export_ffv1.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The configuration's fields (version 3 of the format).
constexpr int version = 3, micro_version = 4;
constexpr int golomb_rice_coder = 0;
constexpr int rgb_colour_space = 1;
constexpr int bits_per_sample = 8;
constexpr int coded_bits = 9;  // blue and red less green, offset by 256, need a ninth bit
constexpr int progressive = 3;
constexpr int usual_slice_count = 8;
constexpr int state_count = 32;  // adaptive states behind one range-coded number
constexpr uint8_t even_state = 128;

// Contexts: each of the three neighbour differences (left - top-left, top-left - top,
// top - top-right) in 9 levels, the sign folded: (9 x 9 x 9 + 1) / 2.
constexpr int difference_levels = 9;
constexpr int context_count = (difference_levels * difference_levels * difference_levels + 1) / 2;
// Where each level begins, for differences 0 to 127 (negative ones mirror them).
constexpr int level_starts[] = {0, 1, 3, 7, 21};
constexpr int golomb_limit = 12;  // a longer unary prefix escapes to the sample's own bits

// Run lengths: a run of 1 << run_bits[index] pixels is one bit; the index climbs with runs.
constexpr uint8_t run_bits[41] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 5, 5, 6,
                                  6, 7, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// The range coder's state transitions, as every decoder builds them: probabilities in 256ths
// that adapt by 5 % a bit, kept within 8 of the ends.
struct StateTables {
    std::array<uint8_t, 256> one{}, zero{};
};

static constexpr StateTables build_state_tables() {
    StateTables tables;
    constexpr int64_t one = int64_t(1) << 32;
    constexpr int64_t factor = int64_t(0.05 * double(one));
    constexpr int max_p = 256 - 8;
    int64_t p = one / 2;
    int last_p8 = 0;
    for (int i = 0; i < 128; ++i) {
        int p8 = int((256 * p + one / 2) >> 32);
        if (p8 <= last_p8) p8 = last_p8 + 1;
        if (last_p8 && last_p8 < 256 && p8 <= max_p) tables.one[size_t(last_p8)] = uint8_t(p8);
        p += ((one - p) * factor + one / 2) >> 32;
        last_p8 = p8;
    }
    for (int i = 256 - max_p; i <= max_p; ++i) {
        if (tables.one[size_t(i)]) continue;
        p = (i * one + 128) >> 8;
        p += ((one - p) * factor + one / 2) >> 32;
        int p8 = int((256 * p + one / 2) >> 32);
        if (p8 <= i) p8 = i + 1;
        if (p8 > max_p) p8 = max_p;
        tables.one[size_t(i)] = uint8_t(p8);
    }
    for (int i = 1; i < 255; ++i) tables.zero[size_t(i)] = uint8_t(256 - tables.one[size_t(256 - i)]);
    return tables;
}

static constexpr StateTables states = build_state_tables();

// A binary range coder: 16 bits of interval, carries resolved through one held byte and a count
// of 0xFF bytes behind it.
struct RangeCoder {
    std::vector<uint8_t>* out;
    int low = 0, range = 0xFF00;
    int held = -1, held_ffs = 0;
};

static void renormalise(RangeCoder& c) {
    while (c.range < 0x100) {
        if (c.held < 0) {
            c.held = c.low >> 8;
        } else if (c.low <= 0xFF00) {
            c.out->push_back(uint8_t(c.held));
            c.out->insert(c.out->end(), size_t(c.held_ffs), 0xFF);
            c.held_ffs = 0;
            c.held = c.low >> 8;
        } else if (c.low >= 0x10000) {
            c.out->push_back(uint8_t(c.held + 1));
            c.out->insert(c.out->end(), size_t(c.held_ffs), 0x00);
            c.held_ffs = 0;
            c.held = (c.low >> 8) - 0x100;
        } else {
            ++c.held_ffs;
        }
        c.low = (c.low & 0xFF) << 8;
        c.range <<= 8;
    }
}

static void put_bit(RangeCoder& c, uint8_t& state, bool bit) {
    int part = (c.range * state) >> 8;
    if (!bit) {
        c.range -= part;
        state = states.zero[state];
    } else {
        c.low += c.range - part;
        c.range = part;
        state = states.one[state];
    }
    renormalise(c);
}

// A number: zero or not, its exponent in unary, its mantissa, its sign.
static void put_number(RangeCoder& c, uint8_t* state, int value, bool is_signed) {
    if (!value) {
        put_bit(c, state[0], true);
        return;
    }
    int magnitude = std::abs(value);
    int exponent = 31 - __builtin_clz(unsigned(magnitude));
    put_bit(c, state[0], false);
    for (int i = 0; i < exponent; ++i) put_bit(c, state[1 + std::min(i, 9)], true);
    put_bit(c, state[1 + std::min(exponent, 9)], false);
    for (int i = exponent - 1; i >= 0; --i) put_bit(c, state[22 + std::min(i, 9)], (magnitude >> i) & 1);
    if (is_signed) put_bit(c, state[11 + std::min(exponent, 10)], value < 0);
}

// Ends the range-coded part: with `end_bit`, one more bit that a decoder reads before what
// follows. The last byte a decoder needs of the interval is never written; it reads the next one
// in its place, which the interval's slack allows.
static void end_range_coding(RangeCoder& c, bool end_bit) {
    if (end_bit) {
        uint8_t state = 129;
        put_bit(c, state, false);
    }
    c.range = 0xFF;
    c.low += 0xFF;
    renormalise(c);
    c.range = 0xFF;
    renormalise(c);
}

// CRC-32 with the polynomial 0x04C11DB7, highest bit first, starting from 0: written big-endian
// after the bytes it covers, the CRC of the whole is 0. Eight bytes a step through eight tables:
// tables[k][i] is the CRC of byte i followed by k zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

static CrcTables build_crc_tables() {
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit) value = value << 1 ^ (value & 0x80000000u ? 0x04C11DB7u : 0);
        tables[0][i] = value;
    }
    for (size_t k = 1; k < tables.size(); ++k)
        for (size_t i = 0; i < 256; ++i) tables[k][i] = tables[k - 1][i] << 8 ^ tables[0][tables[k - 1][i] >> 24];
    return tables;
}

static uint32_t crc_of(const uint8_t* bytes, size_t count) {
    static const CrcTables tables = build_crc_tables();
    uint32_t crc = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint32_t high = crc ^ (uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 |
                               uint32_t(bytes[i + 2]) << 8 | uint32_t(bytes[i + 3]));
        crc = tables[7][high >> 24] ^ tables[6][high >> 16 & 0xFF] ^ tables[5][high >> 8 & 0xFF] ^
              tables[4][high & 0xFF] ^ tables[3][bytes[i + 4]] ^ tables[2][bytes[i + 5]] ^ tables[1][bytes[i + 6]] ^
              tables[0][bytes[i + 7]];
    }
    for (; i < count; ++i) crc = crc << 8 ^ tables[0][(crc >> 24 ^ bytes[i]) & 0xFF];
    return crc;
}

static void put_u32_big_endian(std::vector<uint8_t>& out, uint32_t value) {
    out.insert(out.end(), {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
}

int export_ffv1_slice_count(int height) { return std::min(usual_slice_count, height); }

void export_ffv1_slice_rows(int height, int index, int& first, int& end) {
    int count = export_ffv1_slice_count(height);
    first = index * height / count;
    end = (index + 1) * height / count;
}

// A quantisation table as a decoder reads it: the length of each level's run over 0 to 127.
static void put_quantisation(RangeCoder& c, const int* starts, int levels) {
    uint8_t state[state_count];
    std::memset(state, even_state, sizeof state);
    for (int level = 0; level < levels; ++level) {
        int end = level + 1 < levels ? starts[level + 1] : 128;
        put_number(c, state, end - starts[level] - 1, false);
    }
}

std::vector<uint8_t> export_ffv1_configuration(int height) {
    std::vector<uint8_t> out;
    RangeCoder c{&out};
    uint8_t state[state_count];
    std::memset(state, even_state, sizeof state);
    for (int value : {version, micro_version, golomb_rice_coder, rgb_colour_space, bits_per_sample})
        put_number(c, state, value, false);
    put_bit(c, state[0], true);  // chroma planes
    put_number(c, state, 0, false);  // no chroma subsampling, across
    put_number(c, state, 0, false);  // nor down
    put_bit(c, state[0], false);  // no alpha plane
    put_number(c, state, 0, false);  // one slice across
    put_number(c, state, export_ffv1_slice_count(height) - 1, false);
    put_number(c, state, 1, false);  // one set of quantisation tables
    constexpr int zero_level[] = {0};
    put_quantisation(c, level_starts, std::size(level_starts));
    put_quantisation(c, level_starts, std::size(level_starts));
    put_quantisation(c, level_starts, std::size(level_starts));
    put_quantisation(c, zero_level, 1);  // the two further neighbours are not used
    put_quantisation(c, zero_level, 1);
    put_bit(c, state[0], false);  // the contexts start from the usual states
    put_number(c, state, 1, false);  // slices carry CRCs
    put_number(c, state, 1, false);  // every frame is a key frame
    end_range_coding(c, false);
    put_u32_big_endian(out, crc_of(out.data(), out.size()));
    return out;
}

// Bits written highest first, into room made beforehand.
struct BitWriter {
    uint8_t* at;
    uint64_t bits = 0;
    int count = 0;  // bits held, at most 31 between calls
};

[[gnu::always_inline]] static inline void put_bits(BitWriter& w, int size, uint32_t value) {
    w.bits = w.bits << size | value;
    w.count += size;
    if (w.count < 32) return;
    w.count -= 32;
    uint32_t word = uint32_t(w.bits >> w.count);
    w.at[0] = uint8_t(word >> 24);
    w.at[1] = uint8_t(word >> 16);
    w.at[2] = uint8_t(word >> 8);
    w.at[3] = uint8_t(word);
    w.at += 4;
}

static void flush_bits(BitWriter& w) {
    for (; w.count > 0; w.count -= 8) {
        int shift = w.count - 8;
        *w.at++ = uint8_t(shift >= 0 ? w.bits >> shift : w.bits << -shift);
    }
    w.count = 0;
}

static int fold(int value) { return int(unsigned(value) << (32 - coded_bits)) >> (32 - coded_bits); }

static int median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// The Golomb-Rice parameter: the least k for which count << k reaches error_sum.
static int code_size(const Ffv1Context& context) {
    if (context.error_sum <= context.count) return 0;
    int k = __builtin_clz(unsigned(context.count)) - __builtin_clz(unsigned(context.error_sum));
    return k + (context.count << k < context.error_sum);
}

static void put_residual(BitWriter& w, Ffv1Context& context, int residual) {
    int v = fold(residual - context.bias);
    int k = code_size(context);
    int code = v ^ ((2 * context.drift + context.count) >> 31);
    uint32_t folded = uint32_t(code) << 1 ^ uint32_t(code >> 31);
    uint32_t prefix = folded >> k;
    if (prefix < golomb_limit)
        put_bits(w, int(prefix) + k + 1, (1u << k) + (folded & ((1u << k) - 1)));
    else
        put_bits(w, golomb_limit + coded_bits, folded - golomb_limit + 1);

    // Branch-free where the data decides: these go either way on noisy pictures.
    int drift = context.drift + v;
    int count = context.count;
    int error_sum = context.error_sum + std::abs(v);
    if (count == 128) {
        count >>= 1;
        drift >>= 1;
        error_sum >>= 1;
    }
    ++count;
    bool lower = drift <= -count, higher = drift > 0;
    int bias = context.bias;
    bias = lower ? std::max(bias - 1, -128) : higher ? std::min(bias + 1, 127) : bias;
    drift = lower ? std::max(drift + count, -count + 1) : higher ? std::min(drift - count, 0) : drift;
    context = {drift, error_sum, bias, count};
}

static void put_run_chunks(BitWriter& w, int& run_count, int& run_index) {
    while (run_count >= 1 << run_bits[run_index]) {
        run_count -= 1 << run_bits[run_index];
        ++run_index;
        put_bits(w, 1, 1);
    }
}

// A neighbour difference's level (-4 to 4) as the quantisation tables say: its low 8 bits taken
// as signed, and the level starts their size reaches (-128 is -4, as 128 would be 4).
static int difference_level(int difference) {
    int wrapped = int8_t(difference & 0xFF);
    int size = std::abs(wrapped);
    int level = 0;
    for (int start : level_starts) level += start > 0 && size >= start;
    return wrapped < 0 ? -level : level;
}

// What each sample of a row is coded from, worked out apart from the coding, which must go one
// sample at a time: its residual against the median of its left, top and their gradient (in 9
// bits), and the context of its neighbours' differences (negative where the residual is to be
// negated), eight samples at once where the processor can.
#if defined(__SSE2__)
static inline __m128i load8(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

static inline __m128i levels8(__m128i difference) {
    __m128i wrapped = _mm_srai_epi16(_mm_slli_epi16(difference, 8), 8);
    __m128i size = _mm_max_epi16(wrapped, _mm_sub_epi16(_mm_setzero_si128(), wrapped));
    // Each start the size reaches takes 1 off: minus the level, which a negative difference keeps.
    static_assert(std::size(level_starts) == 5);
    auto reaches = [&](int level) { return _mm_cmpgt_epi16(size, _mm_set1_epi16(int16_t(level_starts[level] - 1))); };
    __m128i minus_level = _mm_add_epi16(_mm_add_epi16(reaches(1), reaches(2)), _mm_add_epi16(reaches(3), reaches(4)));
    __m128i positive = _mm_cmpgt_epi16(wrapped, _mm_set1_epi16(-1));  // all ones where not negative
    return _mm_sub_epi16(_mm_xor_si128(minus_level, positive), positive);
}
#endif

static void predict_row(const int16_t* row, const int16_t* above, int width, int16_t* residuals, int16_t* contexts) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 8 <= width; x += 8) {
        __m128i left = load8(row + x - 1), top = load8(above + x), top_left = load8(above + x - 1),
                top_right = load8(above + x + 1), sample = load8(row + x);
        __m128i gradient = _mm_sub_epi16(_mm_add_epi16(left, top), top_left);
        __m128i median = _mm_max_epi16(_mm_min_epi16(left, top), _mm_min_epi16(_mm_max_epi16(left, top), gradient));
        __m128i residual = _mm_sub_epi16(sample, median);
        residual = _mm_srai_epi16(_mm_slli_epi16(residual, 16 - coded_bits), 16 - coded_bits);
        __m128i context = _mm_add_epi16(
            levels8(_mm_sub_epi16(left, top_left)),
            _mm_add_epi16(_mm_mullo_epi16(levels8(_mm_sub_epi16(top_left, top)), _mm_set1_epi16(difference_levels)),
                          _mm_mullo_epi16(levels8(_mm_sub_epi16(top, top_right)),
                                          _mm_set1_epi16(difference_levels * difference_levels))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(residuals + x), residual);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(contexts + x), context);
    }
#endif
    for (; x < width; ++x) {
        int left = row[x - 1], top = above[x], top_left = above[x - 1], top_right = above[x + 1];
        residuals[x] = int16_t(fold(row[x] - median(left, top, left + top - top_left)));
        contexts[x] = int16_t(difference_level(left - top_left) + difference_level(top_left - top) * difference_levels +
                              difference_level(top - top_right) * (difference_levels * difference_levels));
    }
}

// The first sample from x on whose residual is not 0, else width.
static int run_end(const int16_t* residuals, int x, int width) {
#if defined(__SSE2__)
    for (; x + 8 <= width; x += 8) {
        int zero = _mm_movemask_epi8(_mm_cmpeq_epi16(load8(residuals + x), _mm_setzero_si128()));
        if (zero != 0xFFFF) return x + std::countr_one(unsigned(zero)) / 2;
    }
#endif
    while (x < width && !residuals[x]) ++x;
    return x;
}

// One row of one plane: each sample's residual in its context; where the context is flat, runs
// of exact predictions (within a run only an exact prediction matters, whatever the context).
static void encode_row(BitWriter& w, const int16_t* residuals, const int16_t* contexts_of, int width,
                       Ffv1Context* contexts, int& run_index) {
    bool run_mode = false;
    int run_count = 0;
    for (int x = 0; x < width; ++x) {
        if (run_mode) {
            int end = run_end(residuals, x, width);
            run_count += end - x;
            x = end;
            if (x == width) break;
        }
        int context = contexts_of[x];
        int sign = context >> 31;  // a negative context codes the residual negated
        context = (context ^ sign) - sign;
        int residual = fold((residuals[x] ^ sign) - sign);
        if (context == 0 && !run_mode) {
            run_mode = true;
            if (!residual) {
                ++run_count;
                continue;
            }
        }
        if (run_mode) {
            put_run_chunks(w, run_count, run_index);
            put_bits(w, 1 + run_bits[run_index], uint32_t(run_count));
            if (run_index) --run_index;
            run_count = 0;
            run_mode = false;
            if (residual > 0) --residual;
        }
        put_residual(w, contexts[context], residual);
    }
    if (!run_mode) return;
    put_run_chunks(w, run_count, run_index);
    if (run_count) put_bits(w, 1, 1);
}

static void put_slice_header(RangeCoder& c, const Ffv1Shape& shape, int index) {
    uint8_t state[state_count];
    std::memset(state, even_state, sizeof state);
    put_number(c, state, 0, false);  // first column of slices
    put_number(c, state, index, false);  // its row of slices
    put_number(c, state, 0, false);  // one slice wide
    put_number(c, state, 0, false);  // and one high
    put_number(c, state, 0, false);  // green's quantisation tables
    put_number(c, state, 0, false);  // blue's and red's
    put_number(c, state, progressive, false);
    put_number(c, state, shape.aspect_num, false);
    put_number(c, state, shape.aspect_den, false);
}

// The reversible colour transform: blue and red less green (offset by 256), and green plus a
// quarter of their sum, eight pixels at once where the processor can.
static void transform_colours(const uint32_t* source, int width, int16_t* green, int16_t* blue, int16_t* red) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i byte = _mm_set1_epi32(0xFF), offset = _mm_set1_epi16(256);
    for (; x + 8 <= width; x += 8) {
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
        __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x + 4));
        __m128i b = _mm_packs_epi32(_mm_and_si128(low, byte), _mm_and_si128(high, byte));
        __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, 8), byte),
                                    _mm_and_si128(_mm_srli_epi32(high, 8), byte));
        __m128i r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, 16), byte),
                                    _mm_and_si128(_mm_srli_epi32(high, 16), byte));
        b = _mm_sub_epi16(b, g);
        r = _mm_sub_epi16(r, g);
        g = _mm_add_epi16(g, _mm_srai_epi16(_mm_add_epi16(b, r), 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(green + x), g);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(blue + x), _mm_add_epi16(b, offset));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(red + x), _mm_add_epi16(r, offset));
    }
#endif
    for (; x < width; ++x) {
        int b = int(source[x] & 0xFF), g = int(source[x] >> 8 & 0xFF), r = int(source[x] >> 16 & 0xFF);
        b -= g;
        r -= g;
        g += (b + r) >> 2;
        green[x] = int16_t(g);
        blue[x] = int16_t(b + 256);
        red[x] = int16_t(r + 256);
    }
}

void export_ffv1_encode_slice(const uint32_t* pixels, int pitch, const Ffv1Shape& shape, int index,
                              Ffv1Scratch& scratch, std::vector<uint8_t>& out) {
    size_t start = out.size();
    RangeCoder c{&out};
    if (index == 0) {
        uint8_t key_state = even_state;
        put_bit(c, key_state, true);
    }
    put_slice_header(c, shape, index);
    end_range_coding(c, true);

    int width = shape.width, first = 0, end = 0;
    export_ffv1_slice_rows(shape.height, index, first, end);
    size_t stride = size_t(width) + 6;
    scratch.lines.assign(3 * 2 * stride, 0);
    scratch.contexts.assign(2 * context_count, Ffv1Context{0, 4, 0, 1});
    // At most 21 bits a sample, and a run's bits fewer than its samples'.
    size_t coded_at = out.size();
    out.resize(coded_at + size_t(end - first) * size_t(width) * 3 * 21 / 8 + 16);
    BitWriter w{out.data() + coded_at};
    int run_index = 0;
    scratch.predictions.resize(2 * size_t(width));
    int16_t* residuals = scratch.predictions.data();
    int16_t* contexts_of = residuals + width;
    for (int y = first; y < end; ++y) {
        int16_t* rows[3][2];
        for (int p = 0; p < 3; ++p)
            for (int i = 0; i < 2; ++i) rows[p][i] = scratch.lines.data() + (size_t(p) * 2 + size_t((y + i) & 1)) * stride + 3;
        transform_colours(pixels + size_t(y) * size_t(pitch), width, rows[0][0], rows[1][0], rows[2][0]);
        for (int p = 0; p < 3; ++p) {
            rows[p][0][-1] = rows[p][1][0];
            rows[p][1][width] = rows[p][1][width - 1];
            predict_row(rows[p][0], rows[p][1], width, residuals, contexts_of);
            Ffv1Context* plane_contexts = scratch.contexts.data() + (p + 1) / 2 * context_count;
            encode_row(w, residuals, contexts_of, width, plane_contexts, run_index);
        }
    }
    flush_bits(w);
    out.resize(size_t(w.at - out.data()));

    size_t size = out.size() - start;
    out.insert(out.end(), {uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), 0});
    put_u32_big_endian(out, crc_of(out.data() + start, out.size() - start));
}
