// fli_decode_bench FILE...: decodes every frame record of each file, the loop-back frame
// included, from memory into the 320 x 200 picture and colour map, many times over; prints the
// median time a frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_content.h"
#include "fli/frame_reader.h"
#include "fli/records.h"
#include "front_ends/recording/recording_front_end.h"
#include "machine/machine.h"
#include "player/screen.h"
#include "tools/fli_writer.h"

constexpr int rounds = 41;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fli_decode_bench FILE...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        machine_boot({ClockKind::simulated, &recording_front_end});
        std::vector<Bytes> records = load_records(read_whole(argv[i]));
        if (records.empty()) {
            std::printf("%s frames=0 ns_per_frame=0\n", argv[i]);
            continue;
        }
        std::vector<double> per_frame;
        for (int round = 0; round < rounds; ++round) {
            auto start = std::chrono::steady_clock::now();
            for (const Bytes& record : records) decode_frame(&the_screen, record.data(), 0);
            std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
            per_frame.push_back(took.count() / double(records.size()));
        }
        std::nth_element(per_frame.begin(), per_frame.begin() + rounds / 2, per_frame.end());
        std::printf("%s frames=%zu ns_per_frame=%.0f\n", argv[i], records.size(), per_frame[rounds / 2]);
    }
    return 0;
}
