#include "machine/dos_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "machine/exit.h"
#include "machine/keyboard.h"
#include "machine/vga.h"

constexpr size_t read_bytes = 64 * 1024;  // the most one host read asks for, a pipe's buffer

struct KeptStream {
    int fd;
    std::string name;
    std::vector<uint8_t> bytes;  // everything read so far, from the stream's first byte
    int64_t position;
    int64_t limit;
    bool ended;     // the writer is gone: bytes hold the whole stream
    bool failed;    // a host read failed: nothing more comes
    bool too_long;  // more than the limit was there, and standard error has said so
};

static std::vector<KeptStream> streams;
static int64_t kept_bytes_limit = dos_stream_kept_bytes_limit;

static KeptStream* kept_stream_of(int fd) {
    for (KeptStream& stream : streams)
        if (stream.fd == fd) return &stream;
    return nullptr;
}

static bool can_seek(int fd) { return lseek(fd, 0, SEEK_CUR) >= 0 || errno != ESPIPE; }

int dos_stream_open(const char* path, int flags) {
    bool read_only = (flags & O_ACCMODE) == O_RDONLY;
    int fd = open(path, flags | (read_only ? O_NONBLOCK : 0), 0666);
    if (fd < 0 || !read_only) return fd;
    if (can_seek(fd)) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    streams.push_back({fd, path, {}, 0, kept_bytes_limit, false, false, false});
    return fd;
}

void dos_stream_close(int fd) {
    streams.erase(std::remove_if(streams.begin(), streams.end(), [fd](const KeptStream& s) { return s.fd == fd; }),
                  streams.end());
    close(fd);
}

bool dos_stream_kept(int fd) { return kept_stream_of(fd) != nullptr; }

// The program cannot look at its keyboard while DOS waits, so Esc does what the PC's Ctrl+Break
// would: the display back in text mode and the program ended, status 0.
static void end_at_escape() {
    if (keyboard_holds(key_code_escape)) exit_break(0);
}

// Waits, a display refresh at a time, until the stream has bytes or its end to give. A FIFO
// that has never had a writer has neither: the wait lasts until one comes.
static void await_stream(int fd) {
    for (;;) {
        int64_t now = clock_now();
        int64_t until = vga_retrace_start_time(vga_retrace_index_at(now) + 1) + retrace_pulse_ns;
        pollfd request{fd, POLLIN, 0};
        int ready = poll(&request, 1, int((until - now + 999'999) / 1'000'000));
        if (ready > 0 || (ready < 0 && errno != EINTR)) return;
        exit_break_if_signalled();
        clock_sleep_until(until);
        vga_refresh();
        end_at_escape();
    }
}

static std::string size_text(int64_t bytes) {
    constexpr int64_t mebibyte = int64_t(1) << 20;
    if (bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

static void say_too_long(KeptStream& stream) {
    if (stream.too_long) return;
    stream.too_long = true;
    std::fprintf(stderr, "tavrin: %s cannot seek and is longer than the %s of it that are kept in memory\n",
                 stream.name.c_str(), size_text(stream.limit).c_str());
}

// Room for size bytes, never more than the limit allows.
static void reserve_within_limit(KeptStream& stream, size_t size) {
    if (size <= stream.bytes.capacity()) return;
    size_t doubled = std::max(size, 2 * stream.bytes.capacity());
    stream.bytes.reserve(std::min(doubled, size_t(stream.limit)));
}

// One host read of up to count more bytes; false once nothing more can come.
static bool read_more(KeptStream& stream, size_t count) {
    if (stream.ended || stream.failed) return false;
    await_stream(stream.fd);
    size_t have = stream.bytes.size();
    reserve_within_limit(stream, have + count);
    stream.bytes.resize(have + count);
    ssize_t n = read(stream.fd, stream.bytes.data() + have, count);
    stream.bytes.resize(have + size_t(std::max<ssize_t>(n, 0)));
    if (n == 0) stream.ended = true;
    if (n < 0 && errno != EINTR && errno != EAGAIN) stream.failed = true;
    return !stream.ended && !stream.failed;
}

// At the limit, one byte more tells whether the stream ends there; it cannot be kept.
static void probe_past_limit(KeptStream& stream) {
    while (!stream.ended && !stream.failed && !stream.too_long) {
        await_stream(stream.fd);
        uint8_t byte;
        ssize_t n = read(stream.fd, &byte, 1);
        if (n == 0) stream.ended = true;
        if (n > 0) say_too_long(stream);
        if (n < 0 && errno != EINTR && errno != EAGAIN) stream.failed = true;
    }
}

// Reads on until end bytes are kept: true once they are, or the stream has ended before them;
// false when it failed or is longer than the limit lets end reach.
static bool fill_to(KeptStream& stream, int64_t end) {
    int64_t reachable = std::min(end, stream.limit);
    while (int64_t(stream.bytes.size()) < reachable) {
        auto count = size_t(std::min(int64_t(read_bytes), stream.limit - int64_t(stream.bytes.size())));
        if (!read_more(stream, count)) return stream.ended;
    }
    if (end <= stream.limit) return true;
    probe_past_limit(stream);
    return stream.ended;
}

// A failed host read after some bytes gives those bytes, as a read of a file does.
int64_t dos_stream_read(int fd, uint8_t* buffer, size_t count) {
    KeptStream* stream = kept_stream_of(fd);
    if (!stream) return -1;
    bool whole = fill_to(*stream, stream->position + int64_t(count));
    int64_t available = std::max<int64_t>(int64_t(stream->bytes.size()) - stream->position, 0);
    if (!whole && (stream->too_long || available == 0)) return -1;
    auto n = size_t(std::min<int64_t>(available, int64_t(count)));
    if (n > 0) std::memcpy(buffer, stream->bytes.data() + stream->position, n);
    stream->position += int64_t(n);
    return int64_t(n);
}

// Past the stream's end is a position as in a file: reads there give nothing.
int64_t dos_stream_seek(int fd, int64_t offset, int whence) {
    KeptStream* stream = kept_stream_of(fd);
    if (!stream) return lseek(fd, offset, whence);
    int64_t base = whence == SEEK_CUR ? stream->position : 0;
    if (whence == SEEK_END) {
        if (!fill_to(*stream, stream->limit + 1)) return -1;
        base = int64_t(stream->bytes.size());
    }
    int64_t target = base + offset;
    if (target < 0 || !fill_to(*stream, target)) return -1;
    stream->position = target;
    return target;
}

void dos_stream_reset() { kept_bytes_limit = dos_stream_kept_bytes_limit; }

void dos_stream_limit_kept_bytes(int64_t bytes) { kept_bytes_limit = bytes; }
