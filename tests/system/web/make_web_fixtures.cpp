// make_web_fixtures DIR: the browser tests' files. Each NAME.fli comes with NAME.frames, the
// pictures the FLI writer was given, one after the other: 64,000 colour indices and 768 6-bit
// DAC values a frame. Also a file that is not an animation and one that ends inside a record.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/test_pictures.h"
#include "tools/fli_writer.h"

static Bytes all_frames(const std::vector<WriterFrame>& frames) {
    Bytes bytes;
    for (const WriterFrame& frame : frames) {
        append(bytes, frame.pixels);
        append(bytes, frame.palette);
    }
    return bytes;
}

struct Animation {
    const char* name;
    int frame_count;
    int pattern;
    int16_t speed;  // ticks of 14.2 ms
};

static constexpr Animation animations[] = {
    {"still", 2, 0, 3000},  // frame 2 held for 43 s
    {"loop", 4, 3, 35},     // 0.5 s a frame
    {"first", 8, 0, 70},    // 1 s a frame
    {"second", 8, 2, 70},
    {"quick_a", 3, 1, 20},  // 0.28 s a frame
    {"quick_b", 3, 4, 20},
};

// Single pixels in two colours, each channel different, for the sharp area scaling.
static WriterFrame checkerboard() {
    WriterFrame frame{Bytes(picture_bytes), Bytes(dac_bytes, 0)};
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) frame.pixels[size_t(y * screen_width + x)] = uint8_t((x + y) % 2);
    const uint8_t colours[] = {63, 0, 16, 0, 63, 48};
    std::copy(std::begin(colours), std::end(colours), frame.palette.begin());
    return frame;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_web_fixtures DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    bool written = true;
    for (const Animation& animation : animations) {
        std::vector<WriterFrame> frames = test_pictures(animation.frame_count, animation.pattern);
        written &= write_file(dir + "/" + animation.name + ".fli", encode_fli(frames, animation.speed));
        written &= write_file(dir + "/" + animation.name + ".frames", all_frames(frames));
    }
    std::vector<WriterFrame> checker{checkerboard()};
    written &= write_file(dir + "/checker.fli", encode_fli(checker, 3000));
    written &= write_file(dir + "/checker.frames", all_frames(checker));
    std::string text = "This is a letter, not an animation.\n";
    Bytes letter;
    while (letter.size() < 300) letter.insert(letter.end(), text.begin(), text.end());
    written &= write_file(dir + "/letter.fli", letter);
    Bytes whole = encode_fli(test_pictures(3, 5), 5);
    written &= write_file(dir + "/truncated.fli", Bytes(whole.begin(), whole.begin() + 128 + split_records(whole)[0].size() + 100));
    return written ? 0 : 1;
}
