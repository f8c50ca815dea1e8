// make_demo OUTPUT.fli: writes the demo animation.
#include <cstdio>

#include "tools/demo.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo OUTPUT.fli\n");
        return 2;
    }
    // Status 1 means write_file failed and status 2 means wrong arguments; the frames and
    // demo_speed come from tools/demo.h.
    if (!write_file(argv[1], encode_fli(demo_frames(), demo_speed))) {
        std::fprintf(stderr, "make_demo: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
