/*
 * Keeps a single output's part file, named OUT.part-XXXXXX by mkstemp, in a static buffer a signal
 * handler can read, plus the OUT name it is renamed to. The calls go in order: make, then write
 * (or a writer opening part_file_path itself), then rename or remove. Rename and remove empty the
 * buffer, so later removal or a signal leaves files alone.
 */
#include "front_ends/common/part_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/host_signals.h"

constexpr char part_suffix[] = ".part-XXXXXX";

// A plain array, so that a signal handler can remove the file.
static char part_path[PATH_MAX + 16];
static std::string output_path;

// Unlinks, restores the default action and re-raises, so the process still ends by the signal that
// arrived.
static void remove_and_die(int signal_number) {
    if (part_path[0]) unlink(part_path);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void part_file_remove_on_signals() {
    struct sigaction action {};
    action.sa_handler = remove_and_die;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        if (!host_signals_ignored(signal_number)) sigaction(signal_number, &action, nullptr);
}

bool part_file_make(const std::string& output, std::string& problem) {
    std::string pattern = output + part_suffix;
    // The >= leaves room for the terminating zero; mkstemp rewrites the Xs in this writable
    // buffer.
    if (pattern.size() >= sizeof part_path) {
        problem = "the name is too long";
        return false;
    }
    std::memcpy(part_path, pattern.c_str(), pattern.size() + 1);
    int fd = mkstemp(part_path);
    if (fd < 0) {
        problem = std::strerror(errno);
        // Emptied so that neither a signal nor part_file_remove unlinks a name mkstemp never made.
        part_path[0] = 0;
        return false;
    }
    // mkstemp makes the file for its owner alone.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    output_path = output;
    return true;
}

const char* part_file_path() { return part_path; }

static bool write_whole(int fd, const std::vector<uint8_t>& bytes) {
    for (size_t put = 0; put < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
        // An interrupted write is retried; zero bytes written counts as failure rather than
        // looping for ever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        put += size_t(n);
    }
    return true;
}

// A failure to close is a failure to write: the system may report a full disc only then.
bool part_file_write(const std::vector<uint8_t>& bytes, std::string& problem) {
    int fd = open(part_path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    bool written = write_whole(fd, bytes);
    // Saved before close can overwrite errno.
    int error = errno;
    // A close error replaces only a successful write's result, so the first failure is the one
    // reported.
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) problem = std::strerror(error);
    return written;
}

bool part_file_rename(std::string& problem) {
    if (rename(part_path, output_path.c_str()) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    part_path[0] = 0;
    return true;
}

void part_file_remove() {
    if (part_path[0]) unlink(part_path);
    part_path[0] = 0;
}
