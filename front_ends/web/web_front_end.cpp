#include "front_ends/web/web_front_end.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "front_ends/common/area_scaler.h"
#include "front_ends/common/pc_keys.h"
#include "machine/bios_keyboard.h"
#include "machine/clock.h"
#include "machine/exit.h"
#include "machine/vga.h"

// The page keeps each key going down or up as its USB HID usage with these bits: down, and the
// host's locks then.
constexpr int key_usage_mask = 0xFF;
constexpr int key_down_bit = 0x100;
constexpr int key_caps_lock_bit = 0x200;
constexpr int key_num_lock_bit = 0x400;

// The page (front_ends/web/page.js) as Module.page.
EM_JS(int, page_open_window, (), { return Module.page.openWindow() ? 1 : 0; });
EM_JS(void, page_close_window, (), { Module.page.closeWindow(); });
// The canvas's size in device pixels, as the page last laid it out.
EM_JS(int, page_picture_width, (), { return Module.page.pictureWidth(); });
EM_JS(int, page_picture_height, (), { return Module.page.pictureHeight(); });
// RGBA bytes, width x height, straight from this program's memory; the times in milliseconds of
// the machine's clock: the retrace whose picture this is, and now.
EM_JS(void, page_show_picture, (const uint32_t* rgba, int width, int height, double retrace_ms, double handed_ms), {
    const image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
    Module.page.showPicture(image, retrace_ms, handed_ms);
});
// The same picture again at a new canvas size.
EM_JS(void, page_redraw_picture, (const uint32_t* rgba, int width, int height), {
    Module.page.redrawPicture(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height));
});
// -1 when no key waits.
EM_JS(int, page_next_key, (), { return Module.page.nextKey(); });
// A key code the program took from the BIOS, for the page's tests.
EM_JS(void, page_key_read, (int key_code), { Module.page.keyRead(key_code); });
EM_JS(int, page_asks_to_end, (), { return Module.page.asksToEnd() ? 1 : 0; });

static uint8_t pixels_shown[picture_bytes];
static uint8_t dac_shown[dac_bytes];
static bool have_picture = false;
static AreaScaler scaler;
static std::vector<uint32_t> canvas_pixels;

static bool web_open_window() {
    have_picture = false;
    return page_open_window() != 0;
}

static void web_close_window() { page_close_window(); }

// (v << 2) | (v >> 4) takes the DAC's 6 bits to 8 with 63 full white.
static uint32_t widen(uint8_t value) { return uint32_t(value << 2 | value >> 4); }

// RGBA in memory order, opaque.
static void build_palette(uint32_t palette[256]) {
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | widen(dac_shown[3 * i + 2]) << 16 | widen(dac_shown[3 * i + 1]) << 8 |
                     widen(dac_shown[3 * i]);
}

// The scaler for the canvas's present size; true when the size changed.
static bool fit_to_canvas() {
    int width = std::max(page_picture_width(), 1), height = std::max(page_picture_height(), 1);
    if (width == scaler.width && height == scaler.height) return false;
    area_scaler_build(scaler, width, height);
    canvas_pixels.resize(size_t(width) * size_t(height));
    return true;
}

// The picture at the canvas's size by sharp area scaling, as the desktop window draws it.
static void draw_picture() {
    uint32_t palette[256];
    build_palette(palette);
    area_scaler_draw(scaler, pixels_shown, palette, canvas_pixels.data(), size_t(scaler.width));
}

static void web_present(const uint8_t* pixels, const uint8_t* dac, int64_t time_ns) {
    std::memcpy(pixels_shown, pixels, picture_bytes);
    std::memcpy(dac_shown, dac, dac_bytes);
    have_picture = true;
    fit_to_canvas();
    draw_picture();
    page_show_picture(canvas_pixels.data(), scaler.width, scaler.height, double(time_ns) / 1e6,
                      double(clock_now()) / 1e6);
}

// The page asking for another run is the PC's Ctrl+Break, as closing the window is.
static void web_pump_events() {
    if (page_asks_to_end()) exit_break(0);
    for (int key = 0; pc_keys_room() && (key = page_next_key()) >= 0;)
        pc_keys_send(key & key_usage_mask, key & key_down_bit,
                     {(key & key_caps_lock_bit) != 0, (key & key_num_lock_bit) != 0});
    if (have_picture && fit_to_canvas()) {
        draw_picture();
        page_redraw_picture(canvas_pixels.data(), scaler.width, scaler.height);
    }
}

const FrontEnd web_front_end = {web_open_window, web_close_window, web_present, web_pump_events};

static void show_key_read(uint16_t key_code) { page_key_read(key_code); }

void web_front_end_start() { bios_keyboard_watch_reads(show_key_read); }
