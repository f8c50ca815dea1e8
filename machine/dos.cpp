/*
 * Serves interrupt 21h by looking up AH in a table of DOS functions, each mapped onto POSIX calls.
 * Success clears carry with the result in AX, and failure sets carry with a DOS error code in AX.
 * Open files sit in a table of host descriptors indexed by DOS handle, while handles 0 to 2 go
 * straight to host descriptors 0 to 2. Reads, writes and opens retry after EINTR once
 * exit_break_if_signalled has run. dos_install closes leftovers, resets the stream layer,
 * registers the handler at 0070:0100 and points vector 21h at it.
 */
#include "machine/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "machine/cpu.h"
#include "machine/dos_stream.h"
#include "machine/exit.h"
#include "machine/heap.h"
#include "machine/memory.h"

constexpr Address dos_handler_address{0x0070, 0x0100};
constexpr int handle_count = 255;
constexpr int longest_path = 4096;

struct Dos {
    // Storing the descriptor plus 1 lets the zeroed table mean all closed even though host
    // descriptor 0 is valid.
    int host_files[handle_count] = {};  // the host descriptor plus 1 by DOS handle; 0 is closed
    DosCallWatcher call_watcher = nullptr;
    DosReadWatcher read_watcher = nullptr;
};

static Dos dos;

static void succeed(uint16_t ax) {
    cpu().ax = ax;
    cpu_flags() &= uint16_t(~carry_flag);
}

static void fail(uint16_t error) {
    cpu().ax = error;
    cpu_flags() |= carry_flag;
}

// An empty path, or one with no NUL in its first 4096 bytes, returns false, which callers report
// as path not found.
static bool read_path(Address address, std::string& path) {
    path.clear();
    const uint8_t* p = memory_at(address);
    for (int i = 0; i < longest_path; ++i) {
        if (p[i] == 0) return !path.empty();
        path.push_back(char(p[i]));
    }
    return false;
}

// For "a/b/c" this stats "a/b"; a path with no slash counts its parent as present, and "/x" checks
// the root.
static bool parent_exists(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;
    struct stat info {};
    return stat(slash == 0 ? "/" : path.substr(0, slash).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

static uint16_t dos_error_of(int error_number, const std::string& path) {
    switch (error_number) {
        // ENOENT becomes file not found only when the containing directory exists, otherwise path
        // not found.
        case ENOENT: return parent_exists(path) ? dos_error_file_not_found : dos_error_path_not_found;
        case ENOTDIR: return dos_error_path_not_found;
        case EMFILE:
        case ENFILE: return dos_error_too_many_open_files;
        case EBADF: return dos_error_invalid_handle;
        case EINVAL: return dos_error_invalid_function;
        default: return dos_error_access_denied;
    }
}

// The search starts at dos_first_file_handle, so lower handles are never given out; -1 once every
// slot up to 254 is taken.
static int free_handle() {
    for (int handle = dos_first_file_handle; handle < handle_count; ++handle)
        if (dos.host_files[handle] == 0) return handle;
    return -1;
}

static int host_file_of(uint16_t handle) {
    // A closed handle yields 0 - 1 = -1, the same as a handle past the table.
    if (handle < 3) return handle;
    return handle < handle_count ? dos.host_files[handle] - 1 : -1;
}

static bool is_directory(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

static void open_with_flags(int flags) {
    std::string path;
    if (!read_path({cpu().ds, cpu().dx}, path)) return fail(dos_error_path_not_found);
    int handle = free_handle();
    if (handle < 0) return fail(dos_error_too_many_open_files);
    // O_CLOEXEC closes the descriptor across exec.
    int fd = dos_stream_open(path.c_str(), flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR) {
        exit_break_if_signalled();
        fd = dos_stream_open(path.c_str(), flags | O_CLOEXEC);
    }
    if (fd < 0) return fail(dos_error_of(errno, path));
    // A directory that opened on the host is closed again and reported as access denied.
    if (is_directory(fd)) {
        close(fd);
        return fail(dos_error_access_denied);
    }
    dos.host_files[handle] = fd + 1;
    succeed(uint16_t(handle));
}

static void dos_create_file() { open_with_flags(O_RDWR | O_CREAT | O_TRUNC); }

static void dos_open_file() {
    static constexpr int access_flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // Only the low three bits of AL choose the mode (0 read, 1 write, 2 both); higher bits are
    // ignored.
    uint8_t access = cpu_low_byte(cpu().ax) & 0x07;
    if (access > 2) return fail(dos_error_invalid_function);
    open_with_flags(access_flags[access]);
}

static void dos_close_file() {
    uint16_t handle = cpu().bx;
    // Handles 0 to 2 close with success without touching the host descriptor; other handles below
    // the first file handle are invalid.
    if (handle < dos_first_file_handle) return handle < 3 ? succeed(0) : fail(dos_error_invalid_handle);
    if (host_file_of(handle) < 0) return fail(dos_error_invalid_handle);
    dos_stream_close(dos.host_files[handle] - 1);
    dos.host_files[handle] = 0;
    succeed(0);
}

static void dos_read_file() {
    int fd = host_file_of(cpu().bx);
    if (fd < 0) return fail(dos_error_invalid_handle);
    uint8_t* buffer = memory_at({cpu().ds, cpu().dx});
    // The position is taken before reading, and only when a watcher wants it, so the watcher
    // learns where the bytes began.
    int64_t position = dos.read_watcher ? dos_stream_seek(fd, 0, SEEK_CUR) : -1;
    size_t wanted = cpu().cx, got = 0;
    // Setting wanted to got after a kept read makes the host read loop below do nothing.
    if (dos_stream_kept(fd)) {  // all its bytes at once, fewer only at its end
        int64_t n = dos_stream_read(fd, buffer, wanted);
        if (n < 0) return fail(dos_error_access_denied);
        wanted = got = size_t(n);
    }
    while (got < wanted) {
        ssize_t n = read(fd, buffer + got, wanted - got);
        if (n < 0 && errno == EINTR) {
            exit_break_if_signalled();
            continue;
        }
        // An error after some bytes arrived still returns those bytes; end of file with nothing
        // read gives AX 0 and carry clear.
        if (n < 0 && !got) return fail(dos_error_access_denied);
        if (n <= 0) break;
        got += size_t(n);
    }
    if (dos.read_watcher && got) dos.read_watcher(position, buffer, got);
    succeed(uint16_t(got));
}

// A write of 0 bytes cuts the file at the current position, as on DOS.
static void dos_write_file() {
    int fd = host_file_of(cpu().bx);
    if (fd < 0) return fail(dos_error_invalid_handle);
    if (cpu().cx == 0) {
        off_t here = lseek(fd, 0, SEEK_CUR);
        if (here < 0 || ftruncate(fd, here) != 0) return fail(dos_error_access_denied);
        return succeed(0);
    }
    const uint8_t* buffer = memory_at({cpu().ds, cpu().dx});
    size_t wanted = cpu().cx, put = 0;
    while (put < wanted) {
        ssize_t n = write(fd, buffer + put, wanted - put);
        if (n < 0 && errno == EINTR) {
            exit_break_if_signalled();
            continue;
        }
        if (n <= 0) break;
        put += size_t(n);
    }
    // A partial write reports the bytes put; nothing written at all is access denied.
    if (put == 0) return fail(dos_error_access_denied);
    succeed(uint16_t(put));
}

static void dos_delete_file() {
    std::string path;
    if (!read_path({cpu().ds, cpu().dx}, path)) return fail(dos_error_path_not_found);
    // EISDIR, for a directory, maps to access denied instead of going through dos_error_of.
    if (unlink(path.c_str()) != 0) return fail(errno == EISDIR ? dos_error_access_denied : dos_error_of(errno, path));
    succeed(0);
}

static void dos_seek_file() {
    static constexpr int host_whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    int fd = host_file_of(cpu().bx);
    if (fd < 0) return fail(dos_error_invalid_handle);
    uint8_t whence = cpu_low_byte(cpu().ax);
    if (whence > 2) return fail(dos_error_invalid_function);
    // CX:DX is a signed 32-bit offset: CX FFFFh and DX FFF6h give -10.
    auto offset = int32_t(uint32_t(cpu().cx) << 16 | cpu().dx);
    int64_t position = dos_stream_seek(fd, offset, host_whence[whence]);
    if (position < 0) return fail(dos_error_invalid_function);
    // The position returns in DX:AX: succeed puts the low word in AX, then DX takes bits 16 to 31.
    succeed(uint16_t(position));
    cpu().dx = uint16_t(uint64_t(position) >> 16);
}

// DOS refuses to rename onto a name that exists.
static void dos_rename_file() {
    std::string old_path, new_path;
    if (!read_path({cpu().ds, cpu().dx}, old_path) || !read_path({cpu().es, cpu().di}, new_path))
        return fail(dos_error_path_not_found);
    struct stat info {};
    // The source is checked first so its own error is reported; lstat counts even a dangling link
    // at the new name as existing.
    if (stat(old_path.c_str(), &info) != 0) return fail(dos_error_of(errno, old_path));
    if (lstat(new_path.c_str(), &info) == 0) return fail(dos_error_access_denied);
    if (rename(old_path.c_str(), new_path.c_str()) != 0) return fail(dos_error_of(errno, new_path));
    succeed(0);
}

// BX paragraphs: AX the block's segment, or carry and BX the largest block free.
static void dos_allocate_memory() {
    // Segment 0 means the request could not be met.
    uint16_t segment = heap_allocate_paragraphs(cpu().bx);
    if (segment == 0) {
        cpu().bx = heap_paragraphs_free();
        return fail(dos_error_insufficient_memory);
    }
    succeed(segment);
}

// The program ends with the status in AL.
static void dos_terminate() { exit_program(cpu_low_byte(cpu().ax)); }

struct DosService {
    uint8_t function;
    void (*run)();
};

static constexpr DosService dos_services[] = {
    {0x3C, dos_create_file}, {0x3D, dos_open_file},   {0x3E, dos_close_file},
    {0x3F, dos_read_file},   {0x40, dos_write_file},  {0x41, dos_delete_file},
    {0x42, dos_seek_file},   {0x48, dos_allocate_memory}, {0x4C, dos_terminate},
    {0x56, dos_rename_file},
};

static void dos_interrupt() {
    uint8_t function = cpu_high_byte(cpu().ax);
    // A watcher returning true has handled the call, and the table is skipped.
    if (dos.call_watcher && dos.call_watcher(function)) return;
    for (const DosService& service : dos_services)
        if (service.function == function) return service.run();
    fail(dos_error_invalid_function);
}

// Handles 0 to 2 have no entries, so their host descriptors stay open.
void dos_close_all() {
    for (int& file : dos.host_files) {
        if (file > 0) dos_stream_close(file - 1);
        file = 0;
    }
}

void dos_install() {
    dos_close_all();
    dos_stream_reset();
    dos = Dos{};
    cpu_register_handler(dos_handler_address, dos_interrupt);
    cpu_write_vector(0x21, dos_handler_address);
}

void dos_watch_calls(DosCallWatcher watcher) { dos.call_watcher = watcher; }

// Handles 0 to 2 are not counted, as they have no table entries.
int dos_open_file_count() {
    int open_files = 0;
    for (int file : dos.host_files) open_files += file > 0;
    return open_files;
}

void dos_watch_reads(DosReadWatcher watcher) { dos.read_watcher = watcher; }
