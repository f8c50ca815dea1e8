#include "front_ends/window/desktop_messages.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "front_ends/window/sdl_front_end.h"
#include "machine/exit.h"

static const FrontEnd* inner_front_end = nullptr;
static FrontEnd showing_front_end;
static std::string gathered;  // written to standard output, not shown yet
static std::set<std::string> lines_shown;

static ssize_t write_through(void*, const char* text, size_t size) {
    for (size_t put = 0; put < size;) {
        ssize_t n = write(STDOUT_FILENO, text + put, size - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        put += size_t(n);
    }
    gathered.append(text, size);
    return ssize_t(size);
}

// The gathered text less the lines shown before, without blank lines at either end.
static std::string text_to_show() {
    std::string text;
    size_t start = 0;
    while (start < gathered.size()) {
        size_t end = gathered.find('\n', start);
        if (end == std::string::npos) end = gathered.size();
        std::string line = gathered.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && !lines_shown.insert(line).second) continue;
        if (!line.empty() || !text.empty()) text += line + "\n";
    }
    gathered.clear();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Just after the window's own connection closed, the display server can refuse a new one for a
// moment: the box is asked for a few times before it is given up.
constexpr int box_attempts = 10;
constexpr uint32_t box_retry_ms = 100;

static void show_gathered(uint32_t kind) {
    std::fflush(stdout);
    std::string text = text_to_show();
    if (text.empty()) return;
    for (int attempt = 1; SDL_ShowSimpleMessageBox(kind, "Tavrin", text.c_str(), sdl_front_end_window()) != 0;
         ++attempt) {
        if (attempt == box_attempts) {
            std::fprintf(stderr, "tavrin: no message box: %s\n", SDL_GetError());
            return;
        }
        SDL_Delay(box_retry_ms);
    }
}

static void pump_events_then_show() {
    inner_front_end->pump_events();
    show_gathered(SDL_MESSAGEBOX_WARNING);
}

// A signal's end (128 + its number; the program's own statuses are 0, 1 and 255) shows nothing:
// it comes from a session ending or a person at a terminal, and must not wait for a click.
static void show_before_exit(int status) {
    if (status > 128 && status < 255) return;
    show_gathered(status == 0 ? SDL_MESSAGEBOX_INFORMATION : SDL_MESSAGEBOX_ERROR);
}

bool desktop_messages_take_entry_option(int& argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], desktop_entry_option) != 0) return false;
    for (int i = 1; i < argc; ++i) argv[i] = argv[i + 1];
    --argc;
    return true;
}

const FrontEnd* desktop_messages_front_end(const FrontEnd* front_end, bool from_desktop_entry) {
    if (!from_desktop_entry || isatty(STDOUT_FILENO)) return front_end;
    cookie_io_functions_t functions{};
    functions.write = write_through;
    FILE* gathering = fopencookie(nullptr, "w", functions);
    if (!gathering) return front_end;
    setvbuf(gathering, nullptr, _IOLBF, BUFSIZ);
    std::fflush(stdout);
    stdout = gathering;
    exit_set_hook(show_before_exit);
    inner_front_end = front_end;
    showing_front_end = *front_end;
    showing_front_end.pump_events = pump_events_then_show;
    return &showing_front_end;
}
