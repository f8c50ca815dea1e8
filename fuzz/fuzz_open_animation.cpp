// The input is a whole file: opened as an animation, then a few more frame records read.
#include <cstring>

#include "fli/frame_reader.h"
#include "fuzz/fuzz_support.h"
#include "player/animation.h"
#include "player/heap.h"
#include "player/screen.h"
#include "player/string_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start_program_with_file(data, size);
    char* name = dup_string(fuzz_input_path().c_str());
    auto record = static_cast<FliHeader*>(alloc_or_die(sizeof(FliHeader)));
    try {
        if (open_animation(name, record, &the_screen, frame_buffer)) {
            for (int frame = 0; frame < 4; ++frame) read_frame(name, record->handle, &the_screen, frame_buffer, 1);
            close_animation(record);
        }
    } catch (const ProgramEnded&) {
        close_animation(record);
    }
    return 0;
}
