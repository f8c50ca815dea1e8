// first_picture_probe COMMAND [ARGUMENT...]: starts the command on the X display named by
// DISPLAY and prints the milliseconds from just before its fork to the first moment one of its
// windows shows a picture, then ends it (SIGTERM) and waits for it.
//
// The same probe for every program: a window of the command's is a window created on the root
// after the fork that carries WM_CLASS (a client's own window, not a window manager's frame),
// and it shows a picture once its pixels, as the screen has them, are not all one colour; a
// window's background, a frame and a black fill are one colour. Nine rows across the window
// are read as the screen shows them, about every millisecond.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

constexpr double give_up_ms = 20'000;
constexpr useconds_t poll_interval_us = 1'000;

using Clock = std::chrono::steady_clock;

static bool x_error = false;

// Windows come and go while they are looked at; an error only means "not this time".
static int note_error(Display*, XErrorEvent*) {
    x_error = true;
    return 0;
}

// Rows at a tenth of the window's height, two tenths, and so on: reading the whole window would
// be megabytes a poll, and would slow the X server the program draws through.
constexpr int sampled_rows = 9;

// Whether the window, viewable now, shows more than one colour in the part of it on the screen.
static bool shows_picture(Display* display, Window window) {
    XWindowAttributes attributes;
    Window child;
    int x = 0, y = 0;
    x_error = false;
    if (!XGetWindowAttributes(display, window, &attributes) || x_error || attributes.map_state != IsViewable) return false;
    if (!XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child) || x_error) return false;
    int left = std::max(0, -x), right = std::min(attributes.width, attributes.screen->width - x);
    int top = std::max(0, -y), bottom = std::min(attributes.height, attributes.screen->height - y);
    if (right - left < 1 || bottom - top < 1) return false;
    bool first_seen = false;
    unsigned long first = 0;
    for (int k = 1; k <= sampled_rows; ++k) {
        int row_y = top + (bottom - top) * k / (sampled_rows + 1);
        XImage* row = XGetImage(display, window, left, row_y, unsigned(right - left), 1, AllPlanes, ZPixmap);
        if (!row) return false;
        bool differs = false;
        for (int i = 0; i < right - left && !differs; ++i) {
            unsigned long pixel = XGetPixel(row, i, 0);
            if (!first_seen) first = pixel, first_seen = true;
            differs = pixel != first;
        }
        XDestroyImage(row);
        if (differs) return true;
    }
    return false;
}

static bool has_class(Display* display, Window window) {
    XClassHint hint{};
    x_error = false;
    if (!XGetClassHint(display, window, &hint) || x_error) return false;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return true;
}

static pid_t start(char** command) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(command[0], command);
        _exit(127);
    }
    return pid;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: first_picture_probe COMMAND [ARGUMENT...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "first_picture_probe: no display\n");
        return 1;
    }
    XSetErrorHandler(note_error);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);

    auto started = Clock::now();
    pid_t child = start(argv + 1);
    std::vector<Window> created, windows;
    double shown_ms = -1;
    bool ended = false;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify && !event.xcreatewindow.override_redirect)
                created.push_back(event.xcreatewindow.window);
        }
        for (auto it = created.begin(); it != created.end();) {
            if (has_class(display, *it)) {
                windows.push_back(*it);
                it = created.erase(it);
            } else {
                ++it;
            }
        }
        for (Window window : windows)
            if (shows_picture(display, window)) shown_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        if (shown_ms >= 0) break;
        double waited_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        ended = waitpid(child, nullptr, WNOHANG) == child;
        if (ended || waited_ms > give_up_ms) break;
        usleep(poll_interval_us);
    }
    if (!ended) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    if (shown_ms < 0) {
        std::printf("none\n");
        return 1;
    }
    std::printf("%.1f\n", shown_ms);
    return 0;
}
