/*
 * Catches Xlib's fatal and protocol errors for SDL's X11 window and asks the server for the
 * window's size and whether a window manager runs. Attaching takes the display and window from
 * SDL, binds Xlib functions from the libX11 already in the process, and installs handlers that
 * give a reason to the DisplayGone callback. Detaching restores the earlier handlers and unbinds.
 * The file's statics hold this shared state, and the queries answer false while library is null.
 */
#include "front_ends/window/x11_window.h"

#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include <cstdio>

// SDL loads libX11 itself, at run time; the same library, already in the process, is bound
// here by name. Xlib's error handlers are the process's, so ours take the place of SDL's and of
// Xlib's own, which print a dump and exit.
struct Xlib {
    decltype(&XSetIOErrorHandler) set_io_error_handler;
    decltype(&XSetErrorHandler) set_error_handler;
    decltype(&XGetErrorText) get_error_text;
    decltype(&XGetWindowAttributes) get_window_attributes;
    decltype(&XInternAtom) intern_atom;
    decltype(&XGetWindowProperty) get_window_property;
    decltype(&XFree) free;
};

// Non-null only between a successful bind and detach; detach and the queries check it first.
static void* library = nullptr;
static Xlib xlib{};
static Display* display = nullptr;
static Window window = 0;
static DisplayGone display_gone = nullptr;
static XIOErrorHandler previous_io_error_handler = nullptr;
static XErrorHandler previous_error_handler = nullptr;

template <typename Function>
static bool bind(Function& function, const char* name) {
    // The void pointer from dlsym is cast to the exact Xlib signature that decltype took; null
    // means the symbol is absent.
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

static bool bind_xlib() {
    // RTLD_NOLOAD only finds a libX11 already loaded, so no second copy comes in; if SDL has not
    // loaded it, binding fails and attach does nothing.
    library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return false;
    if (bind(xlib.set_io_error_handler, "XSetIOErrorHandler") && bind(xlib.set_error_handler, "XSetErrorHandler") &&
        bind(xlib.get_error_text, "XGetErrorText") && bind(xlib.get_window_attributes, "XGetWindowAttributes") &&
        bind(xlib.intern_atom, "XInternAtom") && bind(xlib.get_window_property, "XGetWindowProperty") &&
        bind(xlib.free, "XFree"))
        return true;
    // A partly bound table is given up whole, so library stays null and nothing calls through
    // xlib.
    dlclose(library);
    library = nullptr;
    return false;
}

static int on_io_error(Display*) {
    display_gone("the connection to the X server was lost");
    return 0;
}

static int on_error(Display* error_display, XErrorEvent* error) {
    // A BadWindow or BadDrawable naming our own window means it went from outside; any other error
    // falls through to the general message with the server's error text.
    if (error->resourceid == window && (error->error_code == BadWindow || error->error_code == BadDrawable))
        display_gone("the window was destroyed from outside");
    // Starts empty so the message still holds a valid string if no error text is written.
    char text[128] = "";
    xlib.get_error_text(error_display, error->error_code, text, sizeof text);
    char why[192];
    std::snprintf(why, sizeof why, "the X server refused a request (%s, request %d)", text, int(error->request_code));
    display_gone(why);
    return 0;
}

void x11_window_attach(SDL_Window* sdl_window, DisplayGone on_gone) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl_window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    if (!bind_xlib()) return;
    display = info.info.x11.display;
    window = info.info.x11.window;
    display_gone = on_gone;
    // The handlers go in only after display, window and display_gone are set, since they read
    // them; the replaced handlers are kept for detach.
    previous_io_error_handler = xlib.set_io_error_handler(on_io_error);
    previous_error_handler = xlib.set_error_handler(on_error);
}

void x11_window_detach() {
    if (!library) return;
    xlib.set_io_error_handler(previous_io_error_handler);
    // SDL puts back the handler it found when it lets go of the display; that one stays.
    XErrorHandler current = xlib.set_error_handler(previous_error_handler);
    // set_error_handler returns the handler it replaced. If that was not on_error, another handler
    // had been installed over ours, so it is put back rather than undone.
    if (current != on_error) xlib.set_error_handler(current);
    dlclose(library);
    library = nullptr;
    display = nullptr;
    window = 0;
}

bool x11_window_size(int& width, int& height) {
    if (!library) return false;
    XWindowAttributes attributes{};
    // A zero return means failure; width and height are then left as they were.
    if (!xlib.get_window_attributes(display, window, &attributes)) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

// A window manager that follows the desktop conventions names its own window on the root.
bool x11_window_manager_running() {
    if (!library) return false;
    // With only_if_exists True no atom is created; None means no client ever interned the name, so
    // no such window manager.
    Atom check = xlib.intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    // Asks for one 32-bit item of type WINDOW from the root window, without deleting the property.
    int status = xlib.get_window_property(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &left, &data);
    // Freed before the result is judged, whatever the status.
    if (data) xlib.free(data);
    // A missing property gives type None and count 0, so only a single WINDOW value counts.
    return status == Success && type == XA_WINDOW && count == 1;
}
