#pragma once
#include <cstdint>

#include "fli/picture.h"
#include "fli/records.h"

// The frame record being decoded: its header, then its chunks.
struct FrameBuffer {
    uint8_t bytes[frame_buffer_bytes];
};

// Reads the next frame record of the file into the frame buffer, checks it and decodes it onto
// the screen. Returns 1 once the frame is decoded; a short, foreign or damaged record ends the
// program. With to_display set, waits for a vertical retrace first and loads colour chunks into
// the DAC too. The file is left at the next record.
int16_t read_frame(const char* name, uint16_t handle, const ScreenBuffer* screen, FrameBuffer* buffer,
                   uint16_t to_display);
// Walks the chunks of a frame record in memory that holds its size bytes (16 to 65,057). The
// walk ends at a chunk whose header does not fit in the record or whose size is below 6; a chunk
// that runs past the record is decoded up to the record's end and ends the walk.
void decode_frame(const ScreenBuffer* screen, const uint8_t* record, uint16_t to_display);
[[noreturn]] void fail_bad_magic(const char* name);
[[noreturn]] void fail_damaged(const char* name);
