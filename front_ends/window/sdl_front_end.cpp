#include "front_ends/window/sdl_front_end.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "front_ends/common/area_scaler.h"
#include "front_ends/common/pc_keys.h"
#include "front_ends/window/sdl_canvas.h"
#include "front_ends/window/sdl_keys.h"
#include "front_ends/window/x11_window.h"
#include "machine/exit.h"
#include "machine/vga.h"

// A VGA monitor shows 320 x 200 at 4:3: each pixel 1.2 times as tall as wide.
constexpr int aspect_width = 4;
constexpr int aspect_height = 3;

struct Letterbox {
    int x, y, width, height;
};

// Window manager decorations around the window, in pixels.
struct Frame {
    int top, left, bottom, right;
};

// What the letterbox was fitted to; another surface size or format needs a new fit.
struct FittedSurface {
    int width, height;
    Uint32 format;
};

// The smallest window: 320 x 240.
constexpr int smallest_window_unit = 80;
// A window manager may set its frame's size a little after it shows the window.
constexpr uint32_t frame_wait_ms = 250;
// A display lost ends the program as a screen that cannot be had does.
constexpr int display_gone_status = 1;

static SDL_Window* window = nullptr;
static uint8_t pixels_shown[picture_bytes];
static uint8_t dac_shown[dac_bytes];
static bool have_picture = false;
static bool whole_window_stale = true;
static Letterbox letterbox{};
static FittedSurface fitted{};
static bool cannot_draw_said = false;
static AreaScaler scaler;  // onto the letterbox

static Letterbox fit_letterbox(int width, int height) {
    Letterbox box{0, 0, width, height};
    if (int64_t(width) * aspect_height > int64_t(height) * aspect_width)
        box.width = height * aspect_width / aspect_height;
    else
        box.height = width * aspect_height / aspect_width;
    box.x = (width - box.width) / 2;
    box.y = (height - box.height) / 2;
    return box;
}

// The largest window of exactly 4:3 that fits the room.
static void largest_window_in(int room_width, int room_height, int& width, int& height) {
    int unit = std::max(std::min(room_width / aspect_width, room_height / aspect_height), smallest_window_unit);
    width = unit * aspect_width;
    height = unit * aspect_height;
}

static SDL_Rect usable_desktop() {
    SDL_Rect usable{0, 0, 1024, 768};
    int display_index = window ? std::max(SDL_GetWindowDisplayIndex(window), 0) : 0;
    SDL_GetDisplayUsableBounds(display_index, &usable);
    return usable;
}

// Known once the window manager has taken the window on, which a pump of events brings in.
static Frame window_frame() {
    Frame frame{};
    bool managed = x11_window_manager_running();
    uint32_t start_ms = SDL_GetTicks();
    for (;;) {
        SDL_PumpEvents();
        if (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0) return {};
        bool known = frame.top || frame.left || frame.bottom || frame.right;
        if (known || !managed || SDL_GetTicks() - start_ms >= frame_wait_ms) return frame;
        SDL_Delay(5);
    }
}

// The whole window, decorations included, as large as fits the usable desktop, and centred on it.
static void place_window() {
    Frame frame = window_frame();
    SDL_Rect usable = usable_desktop();
    int room_width = usable.w - frame.left - frame.right;
    int room_height = usable.h - frame.top - frame.bottom;
    int width = 0, height = 0;
    largest_window_in(room_width, room_height, width, height);
    SDL_SetWindowSize(window, width, height);
    SDL_SetWindowPosition(window, usable.x + frame.left + (room_width - width) / 2,
                          usable.y + frame.top + (room_height - height) / 2);
}

// Xlib cannot go on: nothing can be put back, but what was printed is kept.
static void end_display_gone(const char* why) {
    std::fflush(stdout);
    std::fprintf(stderr, "tavrin: display lost: %s\n", why);
    _exit(display_gone_status);
}

static void say_cannot_draw() {
    if (cannot_draw_said) return;
    cannot_draw_said = true;
    std::fprintf(stderr, "tavrin: cannot draw in the window: %s\n", SDL_GetError());
}

// SDL falls back to drivers that show nothing when there is no display; unless asked for by
// name, they are no screen.
static bool shows_nothing(const char* driver) {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    bool invisible = !SDL_strcmp(driver, "offscreen") || !SDL_strcmp(driver, "dummy");
    return invisible && !(asked && !SDL_strcmp(asked, driver));
}

// A display server that is named but busy can refuse a connection for a moment: it is asked a
// few times before the screen is given up.
constexpr int display_attempts = 10;
constexpr uint32_t display_retry_ms = 100;

// Named, an X display is the one asked for: SDL would otherwise try Wayland when X refuses for a
// moment, and Wayland's library prints its own complaint.
static bool start_video() {
    // Keys reach the program as scan codes, never as composed text, so Xlib's input method needs
    // no compose table: reading the locale's (thousands of lines) is most of SDL's start on X.
    setenv("XCOMPOSEFILE", "/dev/null", 1);
    const char* display = SDL_getenv("DISPLAY");
    bool display_named = display && *display;
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    if (display_named && !(wayland && *wayland)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    for (int attempt = 1;; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            if (!shows_nothing(SDL_GetCurrentVideoDriver())) return true;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_SetError("no display");
        }
        if (!display_named || attempt == display_attempts) break;
        SDL_Delay(display_retry_ms);
    }
    std::fprintf(stderr, "tavrin: no window: %s\n", SDL_GetError());
    return false;
}

// A display lost while SDL lets go of it is still said in one line.
static void sdl_close_window() {
    sdl_canvas_release();
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    x11_window_detach();
}

static bool sdl_open_window() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!start_video()) return false;
    SDL_Rect usable = usable_desktop();
    int width = 0, height = 0;
    largest_window_in(usable.w, usable.h, width, height);
    window = SDL_CreateWindow("Tavrin", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window) {
        std::fprintf(stderr, "tavrin: no window: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    x11_window_attach(window, end_display_gone);
    SDL_ShowWindow(window);
    place_window();
    have_picture = false;
    whole_window_stale = true;
    cannot_draw_said = false;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || !sdl_canvas_for(surface)) {
        say_cannot_draw();
        sdl_close_window();
        return false;
    }
    return true;
}

// (v << 2) | (v >> 4) takes the DAC's 6 bits to 8 with 63 full white.
static uint8_t widen(uint8_t value) { return uint8_t(value << 2 | value >> 4); }

// Pixels for the canvas, in the colours nearest to the DAC's that the window's format holds.
static void build_palette(const SDL_PixelFormat* window_format, const SDL_PixelFormat* canvas_format,
                          uint32_t palette[256]) {
    for (int i = 0; i < 256; ++i) {
        SDL_Color dac_colour{widen(dac_shown[3 * i]), widen(dac_shown[3 * i + 1]), widen(dac_shown[3 * i + 2]), 255};
        SDL_Color shown = sdl_canvas_nearest_colour(window_format, dac_colour);
        palette[i] = SDL_MapRGB(canvas_format, shown.r, shown.g, shown.b);
    }
}

// SDL's idea of the window's size can be wrong: without a window manager a full-screen request
// changes nothing on the screen, yet SDL takes the window to be as large as the display. The
// picture goes where the window really is.
static void visible_size(const SDL_Surface* surface, int& width, int& height) {
    width = surface->w;
    height = surface->h;
    int real_width = 0, real_height = 0;
    if (x11_window_size(real_width, real_height)) {
        width = std::min(width, real_width);
        height = std::min(height, real_height);
    }
}

static void fit_to_surface(SDL_Surface* surface) {
    int width = 0, height = 0;
    visible_size(surface, width, height);
    fitted = {surface->w, surface->h, surface->format->format};
    letterbox = fit_letterbox(width, height);
    area_scaler_build(scaler, letterbox.width, letterbox.height);
}

static uint32_t* surface_row(SDL_Surface* surface, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + size_t(y) * surface->pitch);
}

static bool fitted_to(const SDL_Surface* surface) {
    return fitted.width == surface->w && fitted.height == surface->h && fitted.format == surface->format->format;
}

// Exposures SDL has already taken in happened before a whole window's drawing, which covers them.
static int keep_unless_exposure(void*, SDL_Event* event) {
    return !(event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_EXPOSED);
}

// Black where the picture does not go: the bars around the letterbox, or, before there is a
// picture, everything. The letterbox itself is drawn whole, so its pixels are written once.
static void fill_around_picture(SDL_Surface* canvas) {
    Uint32 black = SDL_MapRGB(canvas->format, 0, 0, 0);
    if (!have_picture) {
        SDL_FillRect(canvas, nullptr, black);
        return;
    }
    const Letterbox& box = letterbox;
    SDL_Rect bars[] = {{0, 0, canvas->w, box.y},
                       {0, box.y + box.height, canvas->w, canvas->h - box.y - box.height},
                       {0, box.y, box.x, box.height},
                       {box.x + box.width, box.y, canvas->w - box.x - box.width, box.height}};
    for (const SDL_Rect& bar : bars)
        if (bar.w > 0 && bar.h > 0) SDL_FillRect(canvas, &bar, black);
}

// The window surface is asked for anew each time: SDL makes a new one when the window's size or
// format changes, and the letterbox is then fitted again.
static void draw(int first_source_row, int end_source_row) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    SDL_Surface* canvas = surface ? sdl_canvas_for(surface) : nullptr;
    if (!canvas) return say_cannot_draw();
    if (!fitted_to(surface)) whole_window_stale = true;
    if (whole_window_stale) {
        SDL_FilterEvents(keep_unless_exposure, nullptr);
        fit_to_surface(surface);
        fill_around_picture(canvas);
        first_source_row = 0;
        end_source_row = screen_height;
    }
    int first = 0, last = 0;
    area_scaler_rows_showing(scaler, first_source_row, end_source_row, first, last);
    if (SDL_MUSTLOCK(canvas)) SDL_LockSurface(canvas);
    uint32_t palette[256];
    build_palette(surface->format, canvas->format, palette);
    if (have_picture)
        area_scaler_draw_rows(scaler, pixels_shown, palette,
                              surface_row(canvas, letterbox.y) + letterbox.x,
                              size_t(canvas->pitch) / 4, first, last);
    if (SDL_MUSTLOCK(canvas)) SDL_UnlockSurface(canvas);
    if (whole_window_stale) {
        if (!sdl_canvas_show_rows(canvas, surface, 0, surface->h)) return say_cannot_draw();
        SDL_UpdateWindowSurface(window);
        whole_window_stale = false;
    } else {
        if (!sdl_canvas_show_rows(canvas, surface, letterbox.y + first, letterbox.y + last))
            return say_cannot_draw();
        SDL_Rect changed{letterbox.x, letterbox.y + first, letterbox.width, last - first};
        if (changed.h > 0) SDL_UpdateWindowSurfaceRects(window, &changed, 1);
    }
}

static void sdl_present(const uint8_t* pixels, const uint8_t* dac, int64_t) {
    int first = 0, end = screen_height;
    bool same_palette = have_picture && std::memcmp(dac, dac_shown, dac_bytes) == 0;
    if (same_palette) {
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

// F11 and Alt+Enter (either Enter) toggle full screen: they are the window's, and the keyboard
// gets neither their going down nor their going up.
static bool window_keys_down[SDL_NUM_SCANCODES];

static bool is_window_key(const SDL_Keysym& key) {
    bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
    return key.scancode == SDL_SCANCODE_F11 || (enter && (key.mod & KMOD_ALT));
}

static void handle_key(const SDL_KeyboardEvent& key) {
    SDL_Scancode scancode = key.keysym.scancode;
    bool down = key.type == SDL_KEYDOWN;
    if (down && is_window_key(key.keysym)) {
        if (!key.repeat) toggle_full_screen();
        window_keys_down[scancode] = true;
        return;
    }
    if (!down && window_keys_down[scancode]) {
        window_keys_down[scancode] = false;
        return;
    }
    sdl_keys_send(scancode, down, key.keysym.mod);
}

// Asking the display server for events costs more than a refresh's other work; every other
// refresh is soon enough for keys that are looked at once a frame.
constexpr uint32_t event_interval_ms = 25;

// Closing the window is the PC's Ctrl+Break: the program ends at once, with status 0.
static void sdl_pump_events() {
    static uint32_t last_pump_ms = 0;
    uint32_t now_ms = SDL_GetTicks();
    if (now_ms - last_pump_ms < event_interval_ms && !whole_window_stale) return;
    last_pump_ms = now_ms;
    SDL_Event event;
    while (pc_keys_room() && SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) exit_break(0);
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) handle_key(event.key);
        if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                               event.window.event == SDL_WINDOWEVENT_EXPOSED)) {
            whole_window_stale = true;
        }
    }
    if (whole_window_stale && window) draw(0, screen_height);
}

const FrontEnd sdl_front_end = {sdl_open_window, sdl_close_window, sdl_present, sdl_pump_events};

SDL_Window* sdl_front_end_window() { return window; }
