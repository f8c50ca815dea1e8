#pragma once
#include <cstdint>

#include "fli/picture.h"
#include "fli/records.h"

// The frame record being decoded: its header, then its chunks.
struct FrameBuffer {
    uint8_t bytes[frame_buffer_bytes];
};

extern FrameBuffer* frame_buffer;
extern uint16_t saved_video_mode;
extern bool ticker_installed;
extern ColorMap color_map;
// 320 x 200 at A000:0000, 320 bytes a row, colour map color_map.
extern ScreenBuffer the_screen;

// main, once the playlist is built: mode 13h, the frame buffer, the ticker. 0 when the display
// did not enter mode 13h; the message is printed.
int open_screen();
// Undoes what open_screen got as far as doing: the mode set back, then the ticker restored.
void close_screen();
// The one way out when the player cannot go on: screen closed, message and a newline on
// standard output, status 255.
[[noreturn]] void fatal_error(const char* message);
// As fatal_error, with name put in for the format's %s; the whole name, however long.
[[noreturn]] void fatal_error_with_name(const char* format, const char* name);
// Never null: "Out of Memory" ends the program.
void* alloc_or_die(uint16_t size);
char* dup_string(const char* text);
[[noreturn]] void fail_short_read(const char* name);

// The globals as at program start, for a program started again in the same process.
void screen_reset();
