#pragma once
#include <cstdint>

#include "fli/frame_reader.h"
#include "fli/picture.h"
#include "fli/records.h"

// A handle, or 0 after "Couldn't find %s\n".
uint16_t open_or_complain(const char* name);
// Exactly count bytes into buffer (machine memory), or "Couldn't read all of %s\n" ends the
// program. Returns 1.
int read_or_die(const char* name, uint16_t handle, void* buffer, int32_t count);
// Opens the file, reads its header into record (machine memory), refuses a file that is not
// FLI, shows frame 1 and notes in the record where frame 2 begins. 1 when open; 0 when not, its
// message printed and its file closed.
int open_animation(const char* name, FliHeader* record, const ScreenBuffer* screen, FrameBuffer* buffer);
// Closes the record's file, if any, and clears its handle.
void close_animation(FliHeader* record);
