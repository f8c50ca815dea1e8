#include "player/screen.h"

#include <cstdio>
#include <cstring>

#include "pc/c_runtime.h"
#include "pc/display.h"
#include "pc/ticker.h"

FrameBuffer* frame_buffer = nullptr;
uint16_t saved_video_mode = 0;
bool ticker_installed = false;
ColorMap color_map;
ScreenBuffer the_screen = {screen_width, screen_height, screen_width, picture_memory(), &color_map};

static bool video_mode_saved = false;

void screen_reset() {
    frame_buffer = nullptr;
    saved_video_mode = 0;
    ticker_installed = false;
    video_mode_saved = false;
    std::memset(&color_map, 0, sizeof color_map);
}

int open_screen() {
    saved_video_mode = get_video_mode();
    video_mode_saved = true;
    set_video_mode(video_mode_13h);
    if (get_video_mode() != video_mode_13h) {
        std::puts("Couldn't get a 320x200 256 color VGA screen");
        return 0;
    }
    frame_buffer = static_cast<FrameBuffer*>(alloc_or_die(sizeof(FrameBuffer)));
    ticker_install();
    ticker_accelerate();
    ticker_installed = true;
    return 1;
}

void close_screen() {
    if (video_mode_saved) set_video_mode(saved_video_mode);
    if (ticker_installed) ticker_restore();
}

void fatal_error(const char* message) {
    close_screen();
    std::puts(message);
    runtime_exit(255);
}

void fatal_error_with_name(const char* format, const char* name) {
    close_screen();
    std::printf(format, name);
    std::putchar('\n');
    runtime_exit(255);
}

void* alloc_or_die(uint16_t size) {
    void* block = runtime_allocate(size);
    if (!block) fatal_error("Out of Memory");
    return block;
}

// A text longer than a 16-bit size can hold cannot be copied: the heap could never give it.
char* dup_string(const char* text) {
    size_t length = std::strlen(text);
    if (length >= 0xFFFF) fatal_error("Out of Memory");
    auto copy = static_cast<char*>(alloc_or_die(uint16_t(length + 1)));
    std::memcpy(copy, text, length + 1);
    return copy;
}

void fail_short_read(const char* name) { fatal_error_with_name("Couldn't read all of %s\n", name); }
