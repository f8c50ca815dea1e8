#pragma once
#include <cstdint>

#include "machine/address.h"

// DOS file calls through interrupt 21h with plain results: a handle or 0, 1 or 0, a byte
// total, a position or -1. The DOS error code is never kept.

constexpr uint8_t dos_read = 0x3F;
constexpr uint8_t dos_write = 0x40;
constexpr int32_t transfer_piece_bytes = 49'152;  // C000h, the most one DOS call moves here

constexpr uint16_t seek_from_start = 0;
constexpr uint16_t seek_from_current = 1;
constexpr uint16_t seek_from_end = 2;

constexpr uint16_t open_read_only = 0;

// Names are NUL-terminated paths in machine memory.
uint16_t file_open(const char* name, uint16_t mode);
uint16_t file_create(const char* name);
void file_close(uint16_t handle);
void file_close_if_open(uint16_t handle);
// Reads (3Fh) or writes (40h) count bytes in pieces of at most 49,152 at buffer, which lies in
// machine memory with room for count bytes. Stops at the first short or failed piece; returns
// the bytes moved. A count of 0 or less makes no call.
int32_t file_transfer(uint16_t handle, Address buffer, int32_t count, uint8_t function);
int32_t file_seek(uint16_t handle, int32_t offset, uint16_t whence);
int file_delete(const char* name);
int file_rename(const char* old_name, const char* new_name);
int file_exists(const char* name);
