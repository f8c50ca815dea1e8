#include "machine/dos_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "machine/cpu.h"
#include "machine/exit.h"
#include "machine/key_buffer.h"
#include "machine/vga.h"

constexpr size_t read_bytes = 64 * 1024;  // the most one host read asks for, a pipe's buffer

// One pipe, FIFO or terminal, however many names reach it and however often it is opened: its
// bytes are kept for the whole run, so that each open reads it from its start, as a file.
struct KeptStream {
    dev_t device;
    ino_t inode;
    int fd;                      // the stream's own descriptor, open until the machine boots again
    std::vector<uint8_t> bytes;  // everything read so far, from the stream's first byte
    bool ended;     // the writer is gone: bytes hold the whole stream
    bool failed;    // a host read failed: nothing more comes
    bool too_long;  // more than the limit was there, and standard error has said so
};

// One DOS open of a kept stream: its own descriptor (DOS's handle stands for it) and position.
struct KeptHandle {
    int fd;
    size_t stream;     // in streams
    std::string name;  // as this open named the stream, for messages
    int64_t position;
};

struct KeptStreams {
    std::vector<KeptStream> streams;
    std::vector<KeptHandle> handles;
    int64_t limit = dos_stream_kept_bytes_limit;  // for all streams together
    int64_t kept = 0;                             // bytes of all streams together
};

static KeptStreams kept;

static KeptHandle* handle_of(int fd) {
    for (KeptHandle& handle : kept.handles)
        if (handle.fd == fd) return &handle;
    return nullptr;
}

static KeptStream& stream_of(const KeptHandle& handle) { return kept.streams[handle.stream]; }

static bool can_seek(int fd) { return lseek(fd, 0, SEEK_CUR) >= 0 || errno != ESPIPE; }

// The stream the descriptor reaches, kept from now on if it was not yet; false when it cannot be
// told or kept (errno says why).
static bool find_or_keep(int fd, size_t& index) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return false;
    for (index = 0; index < kept.streams.size(); ++index)
        if (kept.streams[index].device == info.st_dev && kept.streams[index].inode == info.st_ino) return true;
    int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return false;
    kept.streams.push_back({info.st_dev, info.st_ino, own, {}, false, false, false});
    index = kept.streams.size() - 1;
    return true;
}

int dos_stream_open(const char* path, int flags) {
    bool read_only = (flags & O_ACCMODE) == O_RDONLY;
    int fd = open(path, flags | (read_only ? O_NONBLOCK : 0), 0666);
    if (fd < 0 || !read_only) return fd;
    if (can_seek(fd)) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    size_t stream = 0;
    if (!find_or_keep(fd, stream)) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    kept.handles.push_back({fd, stream, path, 0});
    return fd;
}

// The stream stays kept, its bytes and its own descriptor with it.
void dos_stream_close(int fd) {
    std::erase_if(kept.handles, [fd](const KeptHandle& handle) { return handle.fd == fd; });
    close(fd);
}

bool dos_stream_kept(int fd) { return handle_of(fd) != nullptr; }

// The program cannot look at its keyboard while DOS waits, so Esc does what the PC's Ctrl+Break
// would: the display back in text mode and the program ended, status 0.
static void end_at_escape() {
    if (key_buffer_holds(key_code_escape)) exit_break(0);
}

// Waits, a display refresh at a time, until the stream has bytes or its end to give. A FIFO
// that has never had a writer has neither: the wait lasts until one comes. DOS waits with
// interrupts enabled, so the keys pressed meanwhile reach the BIOS.
static void await_stream(int fd) {
    cpu_enable_interrupts();
    for (;;) {
        int64_t now = clock_now();
        int64_t until = vga_retrace_start_time(vga_retrace_index_at(now) + 1) + retrace_pulse_ns;
        pollfd request{fd, POLLIN, 0};
        int ready = poll(&request, 1, int((until - now + 999'999) / 1'000'000));
        if (ready > 0 || (ready < 0 && errno != EINTR)) return;
        exit_break_if_signalled();
        clock_sleep_until(until);
        vga_refresh();
        cpu_safe_point();
        end_at_escape();
    }
}

static std::string size_text(int64_t bytes) {
    constexpr int64_t mebibyte = int64_t(1) << 20;
    if (bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

static void say_too_long(KeptStream& stream, const std::string& name) {
    if (stream.too_long) return;
    stream.too_long = true;
    std::fprintf(stderr, "tavrin: %s cannot seek and is longer than the %s of it that are kept in memory\n",
                 name.c_str(), size_text(kept.limit).c_str());
}

// What the stream may still take before all streams together reach the limit.
static int64_t room(const KeptStream& stream) {
    return int64_t(stream.bytes.size()) + std::max<int64_t>(kept.limit - kept.kept, 0);
}

// Room for size bytes, never more than the limit allows.
static void reserve_within_limit(KeptStream& stream, size_t size) {
    if (size <= stream.bytes.capacity()) return;
    size_t doubled = std::max(size, 2 * stream.bytes.capacity());
    stream.bytes.reserve(std::min(doubled, size_t(room(stream))));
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
    kept.kept += std::max<ssize_t>(n, 0);
    if (n == 0) stream.ended = true;
    if (n < 0 && errno != EINTR && errno != EAGAIN) stream.failed = true;
    return !stream.ended && !stream.failed;
}

// At the limit, one byte more tells whether the stream ends there; it cannot be kept. The
// handle whose read crossed the limit names the stream.
static void probe_past_limit(KeptStream& stream, const std::string& name) {
    while (!stream.ended && !stream.failed && !stream.too_long) {
        await_stream(stream.fd);
        uint8_t byte;
        ssize_t n = read(stream.fd, &byte, 1);
        if (n == 0) stream.ended = true;
        if (n > 0) say_too_long(stream, name);
        if (n < 0 && errno != EINTR && errno != EAGAIN) stream.failed = true;
    }
}

// Reads on until end bytes are kept: true once they are, or the stream has ended before them;
// false when it failed or is longer than the limit lets end reach.
static bool fill_to(const KeptHandle& handle, int64_t end) {
    KeptStream& stream = stream_of(handle);
    while (int64_t(stream.bytes.size()) < std::min(end, room(stream))) {
        int64_t wanted = std::min(end, room(stream)) - int64_t(stream.bytes.size());
        if (!read_more(stream, size_t(std::min(int64_t(read_bytes), wanted)))) return stream.ended;
    }
    if (end <= int64_t(stream.bytes.size())) return true;
    probe_past_limit(stream, handle.name);
    return stream.ended;
}

// A failed host read after some bytes gives those bytes, as a read of a file does.
int64_t dos_stream_read(int fd, uint8_t* buffer, size_t count) {
    KeptHandle* handle = handle_of(fd);
    if (!handle) return -1;
    const KeptStream& stream = stream_of(*handle);
    bool whole = fill_to(*handle, handle->position + int64_t(count));
    int64_t available = std::max<int64_t>(int64_t(stream.bytes.size()) - handle->position, 0);
    if (!whole && (stream.too_long || available == 0)) return -1;
    auto n = size_t(std::min<int64_t>(available, int64_t(count)));
    if (n > 0) std::memcpy(buffer, stream.bytes.data() + handle->position, n);
    handle->position += int64_t(n);
    return int64_t(n);
}

// Past the stream's end is a position as in a file: reads there give nothing.
int64_t dos_stream_seek(int fd, int64_t offset, int whence) {
    KeptHandle* handle = handle_of(fd);
    if (!handle) return lseek(fd, offset, whence);
    const KeptStream& stream = stream_of(*handle);
    int64_t base = whence == SEEK_CUR ? handle->position : 0;
    if (whence == SEEK_END) {
        if (!fill_to(*handle, kept.limit + 1)) return -1;
        base = int64_t(stream.bytes.size());
    }
    int64_t target = base + offset;
    if (target < 0 || !fill_to(*handle, target)) return -1;
    handle->position = target;
    return target;
}

void dos_stream_reset() {
    for (const KeptHandle& handle : kept.handles) close(handle.fd);
    for (const KeptStream& stream : kept.streams) close(stream.fd);
    kept = KeptStreams{};
}

void dos_stream_limit_kept_bytes(int64_t bytes) { kept.limit = bytes; }
