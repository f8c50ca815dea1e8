// One frame of the 320 x 200 picture drawn into a window-sized 32-bit area: the window's old
// nearest-neighbour loop (kept here as the reference) beside the area scaler that replaced it,
// at 1280 x 960 (the common first window), 1400 x 1050 and 1600 x 1200 (a whole multiple).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_content.h"
#include "front_ends/common/area_scaler.h"
#include "machine/front_end.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct Frame {
    Bytes pixels = dithered_photo(1, 0);
    std::vector<uint32_t> palette;
    Frame() {
        Bytes dac = photo_palette();
        for (int i = 0; i < 256; ++i)
            palette.push_back(0xFF000000u | uint32_t(dac[size_t(3 * i)] << 18) | uint32_t(dac[size_t(3 * i + 1)] << 10) |
                              uint32_t(dac[size_t(3 * i + 2)] << 2));
    }
};

const Frame& frame() {
    static Frame the_frame;
    return the_frame;
}

// The window's drawing before area scaling, as it was: the source pixel under each window
// pixel's centre, each source row widened once (four times without the column table) and
// written to every window row that shows it.
namespace nearest {

struct Scaler {
    int width, height;
    std::vector<int> source_column;
};

Scaler build(int width, int height) {
    Scaler scaler{width, height, std::vector<int>(size_t(width))};
    for (int x = 0; x < width; ++x) scaler.source_column[size_t(x)] = (2 * x + 1) * screen_width / (2 * width);
    return scaler;
}

int source_row_of(const Scaler& scaler, int y) { return (2 * y + 1) * screen_height / (2 * scaler.height); }

void widen_row(const Scaler& scaler, const uint8_t* in, const uint32_t* palette, uint32_t* out) {
    if (scaler.width == 4 * screen_width) {
        for (int x = 0; x < screen_width; ++x, out += 4) {
            uint32_t colour = palette[in[x]];
            out[0] = out[1] = out[2] = out[3] = colour;
        }
        return;
    }
    for (int x = 0; x < scaler.width; ++x) out[x] = palette[in[scaler.source_column[size_t(x)]]];
}

void write_row(uint32_t* out, const uint32_t* row, int width) {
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

void draw(const Scaler& scaler, const uint8_t* pixels, const uint32_t* palette, uint32_t* out, size_t pitch) {
    static std::vector<uint32_t> row;
    row.resize(size_t(scaler.width));
    int widened_source = -1;
    for (int y = 0; y < scaler.height; ++y) {
        int source = source_row_of(scaler, y);
        if (source != widened_source) {
            widen_row(scaler, pixels + source * screen_width, palette, row.data());
            widened_source = source;
        }
        write_row(out + size_t(y) * pitch, row.data(), scaler.width);
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace nearest

void nearest_frame(benchmark::State& state) {
    int width = int(state.range(0)), height = int(state.range(1));
    nearest::Scaler scaler = nearest::build(width, height);
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    for (auto _ : state) {
        nearest::draw(scaler, frame().pixels.data(), frame().palette.data(), out.data(), size_t(width));
        benchmark::ClobberMemory();
    }
}

void area_frame(benchmark::State& state) {
    int width = int(state.range(0)), height = int(state.range(1));
    AreaScaler scaler;
    area_scaler_build(scaler, width, height);
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    for (auto _ : state) {
        area_scaler_draw(scaler, frame().pixels.data(), frame().palette.data(), out.data(),
                         size_t(width));
        benchmark::ClobberMemory();
    }
}

// Once a window size: what a resize costs before the first frame.
void area_scaler_build(benchmark::State& state) {
    AreaScaler scaler;
    for (auto _ : state) {
        area_scaler_build(scaler, int(state.range(0)), int(state.range(1)));
        benchmark::DoNotOptimize(scaler.runs.data());
    }
}

void window_sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Args({1280, 960})->Args({1400, 1050})->Args({1600, 1200})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(nearest_frame)->Apply(window_sizes);
BENCHMARK(area_frame)->Apply(window_sizes);
BENCHMARK(area_scaler_build)->Apply(window_sizes);
