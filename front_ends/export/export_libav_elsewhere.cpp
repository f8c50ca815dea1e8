/*
 * Stands in for libav in a program that does not link it. The hand-over looks for
 * tavrin-export-libav in the folder of this program's own path and replaces this process with it.
 * Each export call here fails with the same message.
 */
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "front_ends/export/export_libav.h"

const bool export_libav_linked = false;

// Where tavrin-export-libav is: beside this program in a build, else where the installation put
// it, relative to this program (the build says where).
static const char* const helper_places[] = {"tavrin-export-libav", TAVRIN_EXPORT_LIBAV_FROM_BINDIR};

void export_libav_hand_over(char** argv, std::string& error) {
    char self[PATH_MAX];
    // readlink writes no terminating zero, so one byte is kept free for the zero added below.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        error = std::string("cannot find tavrin-export-libav: ") + std::strerror(errno);
        return;
    }
    self[length] = 0;
    // The folder keeps its trailing slash, so each place is appended to it directly.
    std::string folder(self, size_t(std::strrchr(self, '/') - self) + 1);
    for (const char* place : helper_places) {
        std::string helper = folder + place;
        if (access(helper.c_str(), X_OK) != 0) continue;
        // The first place that can be executed is the only one tried; execv comes back only if it
        // fails.
        execv(helper.c_str(), argv);
        error = "cannot start " + helper + ": " + std::strerror(errno);
        return;
    }
    error = "cannot find tavrin-export-libav beside " + std::string(self);
}

bool export_libav_open(const ExportTarget&, std::string& error) {
    error = "libav is not linked";
    return false;
}

bool export_libav_add(const uint32_t*, int64_t, int64_t, std::string& error) {
    error = "libav is not linked";
    return false;
}

bool export_libav_finish(std::string& error) {
    error = "libav is not linked";
    return false;
}

void export_libav_abandon() {}
