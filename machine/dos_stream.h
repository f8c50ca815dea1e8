#pragma once
#include <cstddef>
#include <cstdint>

// Files that cannot seek (pipes, FIFOs, terminals) as DOS hands them to the program: what has
// been read of one is kept for the whole run, so the program seeks back in it and reads again as
// in a file. Opened again, by any name that reaches the same stream (the same device and inode),
// it reads again from its start, from the kept bytes and then on from the stream; each open has
// its own position, and closing one keeps the bytes. A FIFO whose writer has finished is, on its
// next open, the bytes it delivered.
// While DOS waits for such a file to say something, the display goes on refreshing and the
// front end's events are pumped: closing the window ends the program, and so does Esc, as the
// PC's Ctrl+Break would, since the program cannot look at its keyboard until DOS returns.

// At most this much of all streams together is kept. A read or seek that needs more fails, and
// standard error says why once for the stream, by the name the read's open gave it.
constexpr int64_t dos_stream_kept_bytes_limit = int64_t(64) << 20;

// DOS's open, as open(2) with mode 0666, except that a read-only open of a FIFO does not wait
// for a writer. A read-only file that cannot seek is kept from then on: the descriptor given is
// this open's own.
int dos_stream_open(const char* path, int flags);
// DOS's close of any file; a kept stream stays kept.
void dos_stream_close(int fd);
bool dos_stream_kept(int fd);
// A read of a kept stream: count bytes, fewer only at the stream's end; -1 for a failed read.
int64_t dos_stream_read(int fd, uint8_t* buffer, size_t count);
// DOS's seek of any file, with lseek's whence: the new position, or -1.
int64_t dos_stream_seek(int fd, int64_t offset, int whence);

// Boot: every kept stream let go, the limit back at dos_stream_kept_bytes_limit.
void dos_stream_reset();
// Tests: a smaller limit for all streams together.
void dos_stream_limit_kept_bytes(int64_t bytes);
