/*
 * Switches the display to 320x200 with 256 colours and back. It also allocates the frame buffer
 * and starts and stops the ticker.
 */
#include "player/screen.h"

#include <cstdio>
#include <cstring>

#include "pc/display.h"
#include "player/heap.h"
#include "player/ticker_setup.h"

FrameBuffer* frame_buffer = nullptr;
uint16_t saved_video_mode = 0;
ColorMap color_map;
ScreenBuffer the_screen = {screen_width, screen_height, screen_width, picture_memory(), &color_map};

static bool video_mode_saved = false;

void screen_reset() {
    frame_buffer = nullptr;
    saved_video_mode = 0;
    video_mode_saved = false;
    std::memset(&color_map, 0, sizeof color_map);
}

int open_screen() {
    saved_video_mode = get_video_mode();
    // The old mode is marked as saved before the switch, so close_screen restores it even when
    // mode 13h is refused.
    video_mode_saved = true;
    set_video_mode(video_mode_13h);
    if (get_video_mode() != video_mode_13h) {
        std::puts("Couldn't get a 320x200 256 color VGA screen");
        return 0;
    }
    // The frame buffer and the ticker come only after the mode is confirmed, so a refused mode
    // leaves only the mode to undo.
    frame_buffer = static_cast<FrameBuffer*>(alloc_or_die(sizeof(FrameBuffer)));
    start_ticker();
    return 1;
}

void close_screen() {
    if (video_mode_saved) set_video_mode(saved_video_mode);
    stop_ticker();
}
