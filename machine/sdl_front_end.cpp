/*
 * Shows the mode 13h picture in an SDL window sized to the usable display area at 4:3. Each
 * present keeps its own copy of the picture and DAC and redraws only the band of rows that
 * changed, scaled into the centred letterbox. Throttled event pumping hands keys to the keyboard
 * buffer and marks the window stale on resize or exposure, which makes the next draw refit, clear
 * to black and redraw everything.
 */
#include "machine/sdl_front_end.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/area_scaler.h"
#include "machine/bios.h"
#include "machine/machine.h"
#include "machine/sdl_keys.h"

// A VGA monitor shows 320 x 200 at 4:3: each pixel 1.2 times as tall as wide.
constexpr int aspect_width = 4;
constexpr int aspect_height = 3;

struct Letterbox {
    int x, y, width, height;
};

static SDL_Window* window = nullptr;
static uint8_t pixels_shown[picture_bytes];
static uint8_t dac_shown[dac_bytes];
static bool have_picture = false;
// Set when the window's size or contents may no longer match letterbox and scaler; the next draw
// refits and repaints all.
static bool whole_window_stale = true;
static Letterbox letterbox{};
static AreaScaler scaler;  // onto the letterbox

static Letterbox fit_letterbox(int width, int height) {
    Letterbox box{0, 0, width, height};
    // Compares width/height with 4/3 by cross-multiplying in 64 bits; 1920 x 1080 is too wide,
    // giving a 1440 x 1080 box at x 240, y 0.
    if (int64_t(width) * aspect_height > int64_t(height) * aspect_width)
        box.width = height * aspect_width / aspect_height;
    else
        box.height = width * aspect_height / aspect_width;
    box.x = (width - box.width) / 2;
    box.y = (height - box.height) / 2;
    return box;
}

static void initial_window_size(int& width, int& height) {
    SDL_Rect usable{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &usable);
    Letterbox box = fit_letterbox(usable.w, usable.h);
    width = std::max(box.width, screen_width);
    height = std::max(box.height, screen_height);
}

// SDL falls back to drivers that show nothing when there is no display; unless asked for by
// name, they are no screen.
static bool shows_nothing(const char* driver) {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    bool invisible = !SDL_strcmp(driver, "offscreen") || !SDL_strcmp(driver, "dummy");
    // A driver named in SDL_VIDEODRIVER counts as a screen even if it draws nothing.
    return invisible && !(asked && !SDL_strcmp(asked, driver));
}

// A display server that is named but busy can refuse a connection for a moment: it is asked a
// few times before the screen is given up.
constexpr int display_attempts = 10;
constexpr uint32_t display_retry_ms = 100;

static bool start_video() {
    const char* display = SDL_getenv("DISPLAY");
    bool display_named = display && *display;
    // Retries only when DISPLAY names a server: at most ten attempts, 100 ms apart.
    for (int attempt = 1;; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            if (!shows_nothing(SDL_GetCurrentVideoDriver())) return true;
            // Shut down again so the next attempt or the caller starts without video, and the
            // message reads no display.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_SetError("no display");
        }
        if (!display_named || attempt == display_attempts) break;
        SDL_Delay(display_retry_ms);
    }
    std::fprintf(stderr, "tavrin: no window: %s\n", SDL_GetError());
    return false;
}

static bool sdl_open_screen() {
    // Both hints are set before video starts; the first keeps SDL from installing its own signal
    // handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!start_video()) return false;
    int width = 0, height = 0;
    initial_window_size(width, height);
    window = SDL_CreateWindow("Tavrin", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::fprintf(stderr, "tavrin: no window: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // A fresh window has no picture; marking it stale makes the first draw fit the letterbox and
    // clear it.
    have_picture = false;
    whole_window_stale = true;
    return true;
}

static void sdl_close_screen() {
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// (v << 2) | (v >> 4) takes the DAC's 6 bits to 8 with 63 full white.
static uint8_t widen(uint8_t value) { return uint8_t(value << 2 | value >> 4); }

static void build_palette(const SDL_PixelFormat* format, uint32_t palette[256]) {
    for (int i = 0; i < 256; ++i)
        palette[i] = SDL_MapRGB(format, widen(dac_shown[3 * i]), widen(dac_shown[3 * i + 1]),
                                widen(dac_shown[3 * i + 2]));
}

static void fit_to_surface(SDL_Surface* surface) {
    letterbox = fit_letterbox(surface->w, surface->h);
    build_area_scaler(scaler, letterbox.width, letterbox.height);
}

static uint32_t* surface_row(SDL_Surface* surface, int y) {
    // pitch is in bytes and may exceed four times the width, so rows are found through it.
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + size_t(y) * surface->pitch);
}

static void draw(int first_source_row, int end_source_row) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->format->BytesPerPixel != 4) return;
    if (whole_window_stale) {
        fit_to_surface(surface);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        first_source_row = 0;
        end_source_row = screen_height;
    }
    int first = 0, last = 0;
    // Maps the changed source rows to the output rows first to last that show them.
    output_rows_showing(scaler, first_source_row, end_source_row, first, last);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    // Rebuilt each draw from the shown DAC, so a palette change recolours every drawn row.
    uint32_t palette[256];
    build_palette(surface->format, palette);
    if (have_picture)
        draw_scaled_rows(scaler, pixels_shown, palette, surface_row(surface, letterbox.y) + letterbox.x,
                         size_t(surface->pitch) / 4, first, last);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole_window_stale) {
        SDL_UpdateWindowSurface(window);
        whole_window_stale = false;
    } else {
        SDL_Rect changed{letterbox.x, letterbox.y + first, letterbox.width, last - first};
        if (changed.h > 0) SDL_UpdateWindowSurfaceRects(window, &changed, 1);
    }
}

static void sdl_present(const uint8_t* pixels, const uint8_t* dac, int64_t) {
    int first = 0, end = screen_height;
    // Any palette change forces every row, since one colour can appear anywhere.
    bool same_palette = have_picture && std::memcmp(dac, dac_shown, dac_bytes) == 0;
    if (same_palette) {
        // Trims unchanged rows from the top and bottom: if only rows 50 to 59 differ, first ends
        // at 50 and end at 60.
        while (first < end && !std::memcmp(pixels + first * screen_width, pixels_shown + first * screen_width, screen_width))
            ++first;
        while (end > first && !std::memcmp(pixels + (end - 1) * screen_width, pixels_shown + (end - 1) * screen_width, screen_width))
            --end;
    }
    std::memcpy(pixels_shown, pixels, picture_bytes);
    std::memcpy(dac_shown, dac, dac_bytes);
    have_picture = true;
    if (first < end || whole_window_stale) draw(first, end);
}

static void toggle_full_screen() {
    bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    whole_window_stale = true;
}

static void handle_key(const SDL_KeyboardEvent& key) {
    bool alt_enter = key.keysym.scancode == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT);
    if (key.keysym.scancode == SDL_SCANCODE_F11 || alt_enter) {
        // Held keys repeat; toggling only on the first press stops the window flipping between
        // modes.
        if (!key.repeat) toggle_full_screen();
        return;
    }
    uint16_t code = pc_key_code(key.keysym.scancode, key.keysym.mod);
    if (code) keyboard_push(code);
}

// Asking the display server for events costs more than a refresh's other work; every other
// refresh is soon enough for keys that are looked at once a frame.
constexpr uint32_t event_interval_ms = 25;

// Closing the window is the PC's Ctrl+Break: the program ends at once.
static void sdl_pump_events() {
    static uint32_t last_pump_ms = 0;
    uint32_t now_ms = SDL_GetTicks();
    // Unsigned subtraction stays correct when the millisecond counter wraps; a stale window is not
    // throttled, so it repaints promptly.
    if (now_ms - last_pump_ms < event_interval_ms && !whole_window_stale) return;
    last_pump_ms = now_ms;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            sdl_close_screen();
            machine_exit(0);
        }
        if (event.type == SDL_KEYDOWN) handle_key(event.key);
        if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                               event.window.event == SDL_WINDOWEVENT_EXPOSED)) {
            whole_window_stale = true;
        }
    }
    // Repaints from the stored copy, so resizes and exposures show the last picture without
    // waiting for the program to draw.
    if (whole_window_stale && window) draw(0, screen_height);
}

const FrontEnd sdl_front_end = {sdl_open_screen, sdl_close_screen, sdl_present, sdl_pump_events};
