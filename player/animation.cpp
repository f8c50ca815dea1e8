/*
 * Opens an FLI file, checks its header and shows its first frame. Failures are reported on
 * standard output.
 */
#include "player/animation.h"

#include <cstdio>

#include "fli/frame_reader.h"
#include "pc/dos_file.h"
#include "pc/far_pointer.h"
#include "player/fatal.h"

uint16_t open_or_complain(const char* name) {
    uint16_t handle = file_open(name, open_read_only);
    if (handle == 0) std::printf("Couldn't find %s\n", name);
    return handle;
}

int read_or_die(const char* name, uint16_t handle, void* buffer, int32_t count) {
    // A short read does not return, because fail_short_read ends the program, so 1 is the only
    // result.
    if (file_transfer(handle, far_address(buffer), count, dos_read) < count) fail_short_read(name);
    return 1;
}

int open_animation(const char* name, FliHeader* record, const ScreenBuffer* screen, FrameBuffer* buffer) {
    uint16_t handle = open_or_complain(name);
    if (handle == 0) return 0;
    read_or_die(name, handle, record, fli_header_bytes);
    if (record->type != fli_file_type) {
        std::printf("%s doesn't seem to be a FLI file, sorry\n", name);
        // The handle is closed here because it is not yet stored in the record, so close_animation
        // could not reach it.
        file_close(handle);
        return 0;
    }
    record->handle = handle;
    read_frame(name, handle, screen, buffer, 1);
    // The position just after frame 1 is where play_animation seeks back to at the start of every
    // loop.
    record->frame2_position = uint32_t(file_seek(handle, 0, seek_from_current));
    return 1;
}

void close_animation(FliHeader* record) {
    file_close_if_open(record->handle);
    record->handle = 0;
}
