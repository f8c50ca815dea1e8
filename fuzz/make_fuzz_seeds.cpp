// make_fuzz_seeds DIR: writes FLI files from the FLI writer into DIR/files and their frame
// records, one a file, into DIR/frames: the fuzzers' first corpus.
#include <filesystem>
#include <random>
#include <string>

#include "tools/fli_writer.h"

// Frames build on one another. Each changes 40 random palette entries to 6-bit values and fills a
// random 20 x 20 square; x0 up to 299 and y0 up to 179 put its last pixel at most at 318, 198.
static std::vector<WriterFrame> seed_animation(unsigned seed, int frames) {
    std::mt19937 random(seed);
    std::vector<WriterFrame> out;
    WriterFrame frame{Bytes(picture_bytes, 0), Bytes(dac_bytes, 0)};
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < 40; ++i) frame.palette[random() % dac_bytes] = uint8_t(random() % 64);
        int x0 = int(random() % 300), y0 = int(random() % 180);
        for (int y = y0; y < y0 + 20; ++y)
            for (int x = x0; x < x0 + 20; ++x) frame.pixels[size_t(y * screen_width + x)] = uint8_t(random());
        // For seeds 0 and 3, the second frame's picture is cleared to all zero.
        if (seed % 3 == 0 && f == 1) std::fill(frame.pixels.begin(), frame.pixels.end(), 0);
        out.push_back(frame);
    }
    return out;
}

int main(int argc, char** argv) {
    // Exits with status 2 unless DIR is the one argument.
    if (argc != 2) return 2;
    std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir / "files");
    std::filesystem::create_directories(dir / "frames");
    for (unsigned seed = 0; seed < 6; ++seed) {
        // Seed n gives n + 2 frames; the seed also goes to encode_fli as its second argument.
        Bytes file = encode_fli(seed_animation(seed, 2 + int(seed)), int16_t(seed));
        write_file((dir / "files" / ("writer" + std::to_string(seed) + ".fli")).string(), file);
        // Each record is also written alone as frames/writerN_R, without an extension.
        std::vector<Bytes> records = split_records(file);
        for (size_t record = 0; record < records.size(); ++record)
            write_file((dir / "frames" / ("writer" + std::to_string(seed) + "_" + std::to_string(record))).string(),
                       records[record]);
    }
    return 0;
}
