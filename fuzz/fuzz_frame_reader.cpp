// The input is frame records: read, checked and decoded into the machine's picture and colour
// map, to_display set and clear, and FLI_LC and FLI_BRUN packets stored as blocks and (where the
// processor has them) with masked stores, until the input ends the program.
#include "fli/decoders.h"
#include "fli/frame_reader.h"
#include "fuzz/fuzz_support.h"
#include "pc/dos_file.h"
#include "player/screen.h"
#include "player/string_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start_program_with_file(data, size);
    char* name = dup_string(fuzz_input_path().c_str());
    uint16_t handle = file_open(name, open_read_only);
    try {
        for (uint16_t record = 0; record < 8; ++record) {
            decoders_use_masked_stores(record / 2 % 2 == 0);
            read_frame(name, handle, &the_screen, frame_buffer, record % 2);
        }
    } catch (const ProgramEnded&) {
    }
    file_close_if_open(handle);
    return 0;
}
