// Each decoder on a full frame's payload, beside memcpy and memset of the 64,000 picture bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_content.h"
#include "fli/decoders.h"
#include "front_ends/recording/recording_front_end.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "player/screen.h"

namespace {

// Boots the machine on the first call only, so that the_screen exists before any benchmark writes
// into its pixels. Every benchmark calls this before its timed loop.
uint8_t* picture() {
    static bool booted = false;
    if (!booted) {
        machine_boot({ClockKind::simulated, &recording_front_end});
        booted = true;
    }
    return the_screen.pixels;
}

const Bytes& source_picture() {
    // Built once, from seed 1 with no shift. Its picture_bytes bytes also serve as the FLI_COPY
    // payload.
    static Bytes bytes = dithered_photo(1, 0);
    return bytes;
}

void memcpy_64000(benchmark::State& state) {
    uint8_t* pixels = picture();
    const uint8_t* source = source_picture().data();
    for (auto _ : state) {
        std::memcpy(pixels, source, picture_bytes);
        // Keeps the compiler from treating the stores as dead across iterations.
        benchmark::ClobberMemory();
    }
}

void memset_64000(benchmark::State& state) {
    uint8_t* pixels = picture();
    for (auto _ : state) {
        std::memset(pixels, 0, picture_bytes);
        benchmark::ClobberMemory();
    }
}

void fli_copy(benchmark::State& state) {
    uint8_t* pixels = picture();
    const Bytes& payload = source_picture();
    for (auto _ : state) {
        decode_copy_chunk(payload.data(), payload.data() + payload.size(), pixels);
        benchmark::ClobberMemory();
    }
}

void fli_black(benchmark::State& state) {
    // Called only for the boot. clear_pixels takes the screen itself.
    picture();
    for (auto _ : state) {
        clear_pixels(&the_screen);
        benchmark::ClobberMemory();
    }
}

// Packets in a payload, for the report.
int count_run_packets(const Bytes& payload) {
    // Each of screen_height lines has a packet count byte, then each packet has a signed size
    // byte. A size of 0 or more is followed by one byte; a negative size is followed by -size
    // bytes (0xFD, that is -3, skips 3).
    int packets = 0;
    size_t at = 0;
    for (int line = 0; line < screen_height; ++line) {
        int count = payload[at++];
        packets += count;
        for (int p = 0; p < count; ++p) {
            int size = int8_t(payload[at++]);
            at += size >= 0 ? 1 : size_t(-size);
        }
    }
    return packets;
}

int count_delta_packets(const Bytes& payload) {
    int packets = 0;
    // Bytes 2 and 3 hold the line count, little-endian. Each packet has two bytes, the second a
    // signed size: a size of 0 or more is followed by that many bytes, a negative size by one
    // byte. A size of 5 advances by 7.
    size_t at = 4;
    int lines = payload[2] | payload[3] << 8;
    for (int line = 0; line < lines; ++line) {
        int count = payload[at++];
        packets += count;
        for (int p = 0; p < count; ++p) {
            int size = int8_t(payload[at + 1]);
            at += 2 + (size >= 0 ? size_t(size) : 1);
        }
    }
    return packets;
}

void decode_byte_run_payload(benchmark::State& state, const Bytes& source) {
    uint8_t* pixels = picture();
    // Encoding happens once, outside the timed loop. The counters come from the same payload after
    // timing.
    Bytes payload = encode_byte_run(source.data());
    for (auto _ : state) {
        decode_byte_run(payload.data(), payload.data() + payload.size(), pixels, screen_height);
        benchmark::ClobberMemory();
    }
    state.counters["packets"] = count_run_packets(payload);
    state.counters["payload_bytes"] = double(payload.size());
}

void decode_line_delta_payload(benchmark::State& state, const Bytes& before, const Bytes& after) {
    uint8_t* pixels = picture();
    Bytes payload = encode_line_delta(before.data(), after.data());
    for (auto _ : state) {
        decode_line_delta(payload.data(), payload.data() + payload.size(), pixels);
        benchmark::ClobberMemory();
    }
    state.counters["packets"] = count_delta_packets(payload);
    state.counters["payload_bytes"] = double(payload.size());
}

// A ramp of 32 colours with noise: short runs everywhere, the hardest case.
void fli_brun_dithered_photo(benchmark::State& state) { decode_byte_run_payload(state, source_picture()); }

// Error diffusion onto a colour cube, as photographs were brought to 256 colours.
void fli_brun_error_diffused_photo(benchmark::State& state) {
    decode_byte_run_payload(state, error_diffused_photo(0));
}

void fli_lc_dithered_photo(benchmark::State& state) {
    // Two pictures of the same shape but different seeds, so the changes are scattered noise.
    decode_line_delta_payload(state, dithered_photo(1, 0), dithered_photo(2, 0));
}

// A pan of three pixels: the picture changes almost everywhere, in short pieces.
void fli_lc_error_diffused_pan(benchmark::State& state) {
    // The second picture is the same scene shifted three pixels.
    decode_line_delta_payload(state, error_diffused_photo(0), error_diffused_photo(3));
}

void fli_color_full_palette(benchmark::State& state) {
    Bytes palette = photo_palette();
    Bytes payload = encode_full_palette(palette.data());
    // Decodes into a local, zeroed map that the loop overwrites every time, not into the machine's
    // colour map.
    ColorMap map{};
    for (auto _ : state) {
        decode_color_chunk(payload.data(), payload.data() + payload.size(), &map);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(memcpy_64000);
BENCHMARK(memset_64000);
BENCHMARK(fli_copy);
BENCHMARK(fli_black);
BENCHMARK(fli_brun_dithered_photo);
BENCHMARK(fli_brun_error_diffused_photo);
BENCHMARK(fli_lc_dithered_photo);
BENCHMARK(fli_lc_error_diffused_pan);
BENCHMARK(fli_color_full_palette);

}  // namespace
