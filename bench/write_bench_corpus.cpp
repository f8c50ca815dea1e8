// write_bench_corpus DIR: the animations the decoders' benchmark runs on beside the demo, as
// photographs were brought to 256 colours: a dithered photograph panning (short runs, many
// packets) and an error-diffused one panning over a colour cube.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_content.h"

constexpr int frame_count = 40;
constexpr int16_t speed = 3;

static std::vector<WriterFrame> diffused_panning_frames(int count) {
    Bytes cube(dac_bytes, 0);
    for (int i = 0; i < 216; ++i) {
        cube[size_t(3 * i)] = uint8_t(i / 36 * 63 / 5);
        cube[size_t(3 * i + 1)] = uint8_t(i / 6 % 6 * 63 / 5);
        cube[size_t(3 * i + 2)] = uint8_t(i % 6 * 63 / 5);
    }
    std::vector<WriterFrame> frames;
    for (int i = 0; i < count; ++i) frames.push_back({error_diffused_photo(i * 3.0), cube});
    return frames;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_bench_corpus DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    bool written = write_file(dir + "/dithered_pan.fli", encode_fli(panning_photo_frames(frame_count), speed)) &&
                   write_file(dir + "/diffused_pan.fli", encode_fli(diffused_panning_frames(frame_count), speed));
    return written ? 0 : 1;
}
