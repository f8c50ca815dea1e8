#include "front_ends/common/area_scaler.h"

#include <algorithm>
#include <cstring>

#include "machine/vga.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Output index k of `outputs` covers source [k * sources / outputs, (k + 1) * sources / outputs);
// in units of 1/outputs of a source pixel its ends are whole numbers, so the weights are exact
// up to their one rounding to 256ths.
static AreaTap tap_for(int k, int sources, int outputs) {
    int64_t start = int64_t(k) * sources, end = start + sources;
    int64_t source = start / outputs;
    int64_t boundary = (source + 1) * outputs;
    if (end <= boundary) return {uint16_t(source), 0};
    int64_t past = end - boundary;  // of the output pixel's `sources` units
    int64_t weight = (2 * area_weight_one * past + sources) / (2 * sources);
    if (weight >= area_weight_one) return {uint16_t(source + 1), 0};
    return {uint16_t(source), uint16_t(weight)};
}

static std::vector<AreaTap> taps_for(int sources, int outputs) {
    std::vector<AreaTap> taps(size_t(std::max(outputs, 0)));
    for (int k = 0; k < outputs; ++k) taps[size_t(k)] = tap_for(k, sources, outputs);
    return taps;
}

static std::vector<AreaRun> runs_of(const std::vector<AreaTap>& columns) {
    std::vector<AreaRun> runs;
    for (const AreaTap& tap : columns) {
        if (runs.empty() || runs.back().next_weight != 0 || runs.back().source != tap.source)
            runs.push_back({tap.source, 0, 0});
        if (tap.next_weight == 0)
            ++runs.back().plain;
        else
            runs.back().next_weight = tap.next_weight;
    }
    return runs;
}

void area_scaler_build(AreaScaler& scaler, int width, int height) {
    scaler.width = std::max(width, 0);
    scaler.height = std::max(height, 0);
    scaler.columns = taps_for(screen_width, scaler.width);
    scaler.rows = taps_for(screen_height, scaler.height);
    scaler.runs = runs_of(scaler.columns);
    scaler.column_multiple = scaler.width % screen_width == 0 ? scaler.width / screen_width : 0;
}

// Two channels at a time, 16 bits apart: 255 x 256 fits below the next channel.
uint32_t area_scaler_mix_colours(uint32_t first, uint32_t second, uint32_t weight) {
    constexpr uint32_t alternate = 0x00FF00FF;
    uint32_t keep = area_weight_one - weight;
    uint32_t low = (((first & alternate) * keep + (second & alternate) * weight) >> 8) & alternate;
    uint32_t high = ((first >> 8 & alternate) * keep + (second >> 8 & alternate) * weight) & ~alternate;
    return low | high;
}

// A widened row has room for eight pixels past its end, so that runs of plain pixels can be
// written eight at a time.
constexpr int widened_slack = 8;

// Colour from out to end, where the next run goes on writing: it may write up to seven pixels
// past end, and the next run writes over them.
static uint32_t* fill_plain(uint32_t* out, uint32_t* end, uint32_t colour) {
#if defined(__SSE2__)
    __m128i four = _mm_set1_epi32(int(colour));
    do {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), four);
        out += 8;
    } while (out < end);
#else
    while (out < end) *out++ = colour;
#endif
    return end;
}

// At a whole multiple every run is `multiple` plain pixels, and the table need not be read.
static void widen_row_by_multiple(int multiple, const uint8_t* in, const uint32_t* palette, uint32_t* out) {
    for (int x = 0; x < screen_width; ++x) out = fill_plain(out, out + multiple, palette[in[x]]);
}

static void widen_row(const AreaScaler& scaler, const uint8_t* in, const uint32_t* palette, uint32_t* out) {
    if (scaler.column_multiple) return widen_row_by_multiple(scaler.column_multiple, in, palette, out);
    for (const AreaRun& run : scaler.runs) {
        uint32_t colour = palette[in[run.source]];
        out = fill_plain(out, out + run.plain, colour);
        if (run.next_weight)
            *out++ = area_scaler_mix_colours(colour, palette[in[run.source + 1]], run.next_weight);
    }
}

// The output is mostly read by someone else (the display server, an encoder) and is larger than
// the cache: rows are written around the cache where the processor allows.
static void write_row(uint32_t* out, const uint32_t* row, int width) {
#if defined(__SSE2__)
    int x = 0;
    for (; x < width && (reinterpret_cast<uintptr_t>(out + x) & 15); ++x) out[x] = row[x];
    for (; x + 4 <= width; x += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + x), _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
    for (; x < width; ++x) out[x] = row[x];
#else
    std::memcpy(out, row, size_t(width) * 4);
#endif
}

#if defined(__SSE2__)
// The same arithmetic as area_scaler_mix_colours, four pixels at a time.
static __m128i mix_four(__m128i first, __m128i second, __m128i keep, __m128i weight) {
    __m128i zero = _mm_setzero_si128();
    __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(first, zero), keep),
                                _mm_mullo_epi16(_mm_unpacklo_epi8(second, zero), weight));
    __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(first, zero), keep),
                                 _mm_mullo_epi16(_mm_unpackhi_epi8(second, zero), weight));
    return _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
}
#endif

static void write_mixed_row(uint32_t* out, const uint32_t* first, const uint32_t* second, int width, uint32_t weight) {
    int x = 0;
#if defined(__SSE2__)
    for (; x < width && (reinterpret_cast<uintptr_t>(out + x) & 15); ++x)
        out[x] = area_scaler_mix_colours(first[x], second[x], weight);
    __m128i keep = _mm_set1_epi16(short(area_weight_one - weight)), take = _mm_set1_epi16(short(weight));
    for (; x + 4 <= width; x += 4) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + x));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + x));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + x), mix_four(a, b, keep, take));
    }
#endif
    for (; x < width; ++x) out[x] = area_scaler_mix_colours(first[x], second[x], weight);
}

// Two source rows widened to the output's width, kept while the rows go down the picture: row r
// lives in slot r % 2, so a mixed output row finds both of its source rows.
struct WidenedRows {
    std::vector<uint32_t> pixels;
    int source[2] = {-1, -1};
};

static const uint32_t* widened(WidenedRows& rows, const AreaScaler& scaler, const uint8_t* pixels,
                               const uint32_t* palette, int source) {
    int slot = source & 1;
    uint32_t* row = rows.pixels.data() + size_t(slot) * size_t(scaler.width + widened_slack);
    if (rows.source[slot] != source) {
        widen_row(scaler, pixels + size_t(source) * screen_width, palette, row);
        rows.source[slot] = source;
    }
    return row;
}

void area_scaler_draw_rows(const AreaScaler& scaler, const uint8_t* pixels, const uint32_t* palette,
                           uint32_t* out, size_t out_pitch_pixels, int first_row, int end_row) {
    static WidenedRows rows;
    rows.pixels.resize(2 * size_t(scaler.width + widened_slack));
    rows.source[0] = rows.source[1] = -1;
    first_row = std::max(first_row, 0);
    end_row = std::min(end_row, scaler.height);
    for (int y = first_row; y < end_row; ++y) {
        AreaTap tap = scaler.rows[size_t(y)];
        uint32_t* line = out + size_t(y) * out_pitch_pixels;
        const uint32_t* upper = widened(rows, scaler, pixels, palette, tap.source);
        if (tap.next_weight == 0)
            write_row(line, upper, scaler.width);
        else
            write_mixed_row(line, upper, widened(rows, scaler, pixels, palette, tap.source + 1), scaler.width,
                            tap.next_weight);
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

void area_scaler_draw(const AreaScaler& scaler, const uint8_t* pixels, const uint32_t* palette,
                      uint32_t* out, size_t out_pitch_pixels) {
    area_scaler_draw_rows(scaler, pixels, palette, out, out_pitch_pixels, 0, scaler.height);
}

void area_scaler_rows_showing(const AreaScaler& scaler, int first_source_row, int end_source_row,
                              int& first_row, int& end_row) {
    auto last_source = [](const AreaTap& tap) { return tap.source + (tap.next_weight ? 1 : 0); };
    auto first = std::partition_point(scaler.rows.begin(), scaler.rows.end(),
                                      [&](const AreaTap& tap) { return last_source(tap) < first_source_row; });
    auto end = std::partition_point(first, scaler.rows.end(),
                                    [&](const AreaTap& tap) { return tap.source < end_source_row; });
    first_row = int(first - scaler.rows.begin());
    end_row = std::max(int(end - scaler.rows.begin()), first_row);
}
