#pragma once
#include <cstdint>

#include "fli/frame_reader.h"
#include "fli/picture.h"

extern FrameBuffer* frame_buffer;
extern uint16_t saved_video_mode;
extern ColorMap color_map;
// 320 x 200 at A000:0000, 320 bytes a row, colour map color_map.
extern ScreenBuffer the_screen;

// main, once the playlist is built: mode 13h, the frame buffer, the ticker. 0 when the display
// did not enter mode 13h; the message is printed.
int open_screen();
// Undoes what open_screen got as far as doing: the mode set back, then the ticker restored.
void close_screen();

// The globals as at program start, for a program started again in the same process.
void screen_reset();
