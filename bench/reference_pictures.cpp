// reference_pictures FILE: the animation's frames 1 to N as the player shows them, decoded from
// memory, written to standard output as raw 24-bit RGB pictures of 320 x 200 (each DAC value
// widened to 8 bits as (v << 2) | (v >> 4)), one after the other: what a conversion of the file
// must show, for bench/peers.sh to compare other programs' pictures with.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "fli/frame_reader.h"
#include "fli/records.h"
#include "machine/machine.h"
#include "front_ends/recording/recording_front_end.h"
#include "player/screen.h"
#include "tools/fli_writer.h"

static uint8_t widen(uint8_t value) { return uint8_t(value << 2 | value >> 4); }

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: reference_pictures FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (file.size() < fli_header_bytes) return 1;
    int frame_count = reinterpret_cast<const FliHeader*>(file.data())->frame_count;
    std::vector<Bytes> records = split_records(file);
    machine_boot({ClockKind::simulated, &recording_front_end});
    Bytes rgb(3 * picture_bytes);
    for (int i = 0; i < frame_count && i < int(records.size()); ++i) {
        if (records[size_t(i)].size() >= frame_buffer_bytes) return 1;
        decode_frame(&the_screen, records[size_t(i)].data(), 0);
        for (size_t p = 0; p < picture_bytes; ++p)
            for (size_t c = 0; c < 3; ++c) rgb[3 * p + c] = widen(color_map.rgb[3 * the_screen.pixels[p] + c]);
        if (std::fwrite(rgb.data(), 1, rgb.size(), stdout) != rgb.size()) return 1;
    }
    return 0;
}
