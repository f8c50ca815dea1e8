// first_picture_probe COMMAND [ARGUMENT...]: starts the command on the X display named by
// DISPLAY and prints the milliseconds from just before its fork to the first moment one of its
// windows shows a picture, then ends it (SIGTERM) and waits for it.
//
// The same probe for every program: a window of the command's is a window created on the root
// after the fork that carries WM_CLASS (a client's own window, not a window manager's frame),
// and it shows a picture once its pixels, as the screen has them, are not all one colour; a
// window's background, a frame and a black fill are one colour. Its pixels are read as the
// screen shows them (MIT-SHM when the server has it), about every millisecond.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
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

struct Screenshot {
    Display* display;
    bool shared;
    XShmSegmentInfo segment{};
    XImage* image = nullptr;  // a whole screen's worth, shared with the server
};

static bool x_error = false;

// Windows come and go while they are looked at; an error only means "not this time".
static int note_error(Display*, XErrorEvent*) {
    x_error = true;
    return 0;
}

static bool open_screenshot(Screenshot& shot) {
    int screen = DefaultScreen(shot.display);
    shot.shared = XShmQueryExtension(shot.display);
    if (!shot.shared) return true;
    shot.image = XShmCreateImage(shot.display, DefaultVisual(shot.display, screen), unsigned(DefaultDepth(shot.display, screen)),
                                 ZPixmap, nullptr, &shot.segment, unsigned(DisplayWidth(shot.display, screen)),
                                 unsigned(DisplayHeight(shot.display, screen)));
    if (!shot.image) return false;
    shot.segment.shmid = shmget(IPC_PRIVATE, size_t(shot.image->bytes_per_line) * size_t(shot.image->height), IPC_CREAT | 0600);
    if (shot.segment.shmid < 0) return false;
    shot.segment.shmaddr = shot.image->data = static_cast<char*>(shmat(shot.segment.shmid, nullptr, 0));
    shot.segment.readOnly = False;
    bool attached = XShmAttach(shot.display, &shot.segment);
    XSync(shot.display, False);
    shmctl(shot.segment.shmid, IPC_RMID, nullptr);
    return attached;
}

static bool all_one_colour(const XImage* image, int width, int height) {
    unsigned long first = XGetPixel(const_cast<XImage*>(image), 0, 0);
    int bytes = image->bits_per_pixel / 8;
    if (bytes == 4) {
        for (int y = 0; y < height; ++y) {
            auto row = reinterpret_cast<const uint32_t*>(image->data + size_t(y) * size_t(image->bytes_per_line));
            for (int x = 0; x < width; ++x)
                if (row[x] != uint32_t(first)) return false;
        }
        return true;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (XGetPixel(const_cast<XImage*>(image), x, y) != first) return false;
    return true;
}

// Whether the window, viewable now, shows more than one colour.
static bool shows_picture(Screenshot& shot, Window window) {
    XWindowAttributes attributes;
    x_error = false;
    if (!XGetWindowAttributes(shot.display, window, &attributes) || x_error) return false;
    if (attributes.map_state != IsViewable || attributes.width < 2 || attributes.height < 2) return false;
    int screen = DefaultScreen(shot.display);
    int width = std::min(attributes.width, DisplayWidth(shot.display, screen));
    int height = std::min(attributes.height, DisplayHeight(shot.display, screen));
    if (!shot.shared) {
        XImage* image = XGetImage(shot.display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        XSync(shot.display, False);
        if (!image || x_error) return false;
        bool one_colour = all_one_colour(image, width, height);
        XDestroyImage(image);
        return !one_colour;
    }
    int full_width = shot.image->width, full_height = shot.image->height;
    shot.image->width = width;
    shot.image->height = height;
    bool read = XShmGetImage(shot.display, window, shot.image, 0, 0, AllPlanes);
    XSync(shot.display, False);
    bool picture = read && !x_error && !all_one_colour(shot.image, width, height);
    shot.image->width = full_width;
    shot.image->height = full_height;
    return picture;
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
    Screenshot shot{XOpenDisplay(nullptr), false};
    if (!shot.display) {
        std::fprintf(stderr, "first_picture_probe: no display\n");
        return 1;
    }
    XSetErrorHandler(note_error);
    if (!open_screenshot(shot)) {
        std::fprintf(stderr, "first_picture_probe: cannot share memory with the X server\n");
        return 1;
    }
    Window root = DefaultRootWindow(shot.display);
    XSelectInput(shot.display, root, SubstructureNotifyMask);
    XSync(shot.display, True);

    auto started = Clock::now();
    pid_t child = start(argv + 1);
    std::vector<Window> created, windows;
    double shown_ms = -1;
    bool ended = false;
    for (;;) {
        while (XPending(shot.display)) {
            XEvent event;
            XNextEvent(shot.display, &event);
            if (event.type == CreateNotify && !event.xcreatewindow.override_redirect)
                created.push_back(event.xcreatewindow.window);
        }
        for (auto it = created.begin(); it != created.end();) {
            if (has_class(shot.display, *it)) {
                windows.push_back(*it);
                it = created.erase(it);
            } else {
                ++it;
            }
        }
        for (Window window : windows)
            if (shows_picture(shot, window)) shown_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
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
