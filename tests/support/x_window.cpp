/*
 * Finds and drives windows on the test's X server through xwininfo, xprop, xdotool and
 * ImageMagick's import, parsing the text they print through command_output. Only close_window uses
 * Xlib directly. Windows are passed around as the hexadecimal ids those tools print.
 * wait_for_window polls windows_titled and is_dialog until one matches.
 */
#include "tests/support/x_window.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "tests/support/process.h"

// xdotool cannot read a title stored as UTF-8, which SDL's message boxes use; xwininfo can.
std::vector<std::string> windows_titled(const std::string& title) {
    std::vector<std::string> found;
    std::istringstream tree(command_output("xwininfo -root -tree 2>/dev/null"));
    std::string line, quoted = "\"" + title + "\"";
    while (std::getline(tree, line)) {
        std::istringstream words(line);
        std::string id, name;
        words >> id >> name;
        // Lines that do not start with a 0x id, such as headings, are skipped. The name must be
        // the quoted title followed by a colon.
        if (id.rfind("0x", 0) != 0 || name != quoted + ":") continue;
        // IsViewable leaves out unmapped windows that have the same title.
        if (command_output("xwininfo -id " + id + " 2>/dev/null").find("IsViewable") != std::string::npos)
            found.push_back(id);
    }
    return found;
}

bool is_dialog(const std::string& window) {
    return command_output("xprop -id " + window + " _NET_WM_WINDOW_TYPE 2>/dev/null").find("_NET_WM_WINDOW_TYPE_DIALOG") !=
           std::string::npos;
}

std::string wait_for_window(const std::string& title, bool dialog, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Looks at least once even for a time of zero; the first match in tree order wins.
    do {
        for (const std::string& window : windows_titled(title))
            if (is_dialog(window) == dialog) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return "";
}

std::string transient_for(const std::string& window) {
    std::string text = command_output("xprop -id " + window + " WM_TRANSIENT_FOR 2>/dev/null");
    size_t at = text.find("window id # ");
    if (at == std::string::npos) return "";
    // 12 is the length of "window id # ".
    std::string id = text.substr(at + 12);
    return id.substr(0, id.find_first_of(" \n"));
}

void press_key(const std::string& window, const std::string& key) {
    // --sync waits for focus before the key is sent; command_output blocks until xdotool ends.
    command_output("xdotool windowfocus --sync " + window + " key " + key + " 2>&1");
}

void close_window(const std::string& window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(std::stoul(window, nullptr, 16));
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the message goes to the client that owns the window, as a window
    // manager's close would.
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(display);
}

// import waits for a click when the window has gone: a test whose program ended must not hang.
std::array<int, 3> window_pixel(const std::string& window, int x, int y) {
    std::string crop = "1x1+" + std::to_string(x) + "+" + std::to_string(y);
    // Anything but exactly three bytes, a timeout included, counts as unreadable.
    std::string rgb = command_output("timeout 5 import -window " + window + " -crop " + crop + " -depth 8 rgb:- 2>/dev/null");
    if (rgb.size() != 3) return {-1, -1, -1};
    return {uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2])};
}

std::array<int, 2> window_size(const std::string& window) {
    int width = 0, height = 0;
    std::string shell = command_output("xdotool getwindowgeometry --shell " + window + " 2>/dev/null");
    // When the text does not match, both values stay 0.
    std::sscanf(shell.c_str(), "WINDOW=%*d\nX=%*d\nY=%*d\nWIDTH=%d\nHEIGHT=%d", &width, &height);
    return {width, height};
}
