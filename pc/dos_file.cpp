/*
 * Wraps the DOS interrupt 21h file services. Each function fills a zeroed RegisterBlock with the
 * function number in AH and its arguments in the registers DOS expects. It then raises the
 * interrupt through call_interrupt and takes a set carry flag as failure. Path names become
 * segment:offset pairs through far_address, so they must lie in machine memory. Every result is
 * reduced to a handle or 0, 1 or 0, a byte total, or a position or -1.
 */
#include "pc/dos_file.h"

#include "pc/far_pointer.h"
#include "pc/gateway.h"

constexpr uint16_t dos_interrupt = 0x21;
constexpr uint8_t dos_create = 0x3C;
constexpr uint8_t dos_open = 0x3D;
constexpr uint8_t dos_close = 0x3E;
constexpr uint8_t dos_delete = 0x41;
constexpr uint8_t dos_seek = 0x42;
constexpr uint8_t dos_rename = 0x56;

// DOS takes a path in DS:DX, so the name must sit in machine memory for far_address to give it a
// segment and offset.
static void point_ds_dx_at(RegisterBlock& registers, const char* name) {
    Address address = far_address(name);
    registers.ds = address.segment;
    registers.dx = address.offset;
}

// DOS sets carry on failure. The same block receives the registers DOS leaves, so callers read AX
// and DX from it afterwards.
static bool dos_call(RegisterBlock& registers) {
    return !(call_interrupt(dos_interrupt, &registers, &registers) & carry_flag);
}

uint16_t file_open(const char* name, uint16_t mode) {
    RegisterBlock registers{};
    set_high_byte(registers.ax, dos_open);
    set_low_byte(registers.ax, uint8_t(mode));
    point_ds_dx_at(registers, name);
    // On success AX holds the new handle. Callers such as file_close_if_open and file_exists take
    // 0 to mean failure.
    return dos_call(registers) ? registers.ax : 0;
}

uint16_t file_create(const char* name) {
    RegisterBlock registers{};
    set_high_byte(registers.ax, dos_create);
    // CX holds the attributes of the new file, and 0 makes a normal file. DOS create also
    // truncates an existing file of that name to length zero.
    registers.cx = 0;
    point_ds_dx_at(registers, name);
    return dos_call(registers) ? registers.ax : 0;
}

void file_close(uint16_t handle) {
    RegisterBlock registers{};
    set_high_byte(registers.ax, dos_close);
    registers.bx = handle;
    // The carry flag is ignored here, so a failed close goes unreported.
    dos_call(registers);
}

void file_close_if_open(uint16_t handle) {
    if (handle != 0) file_close(handle);
}

int32_t file_transfer(uint16_t handle, Address buffer, int32_t count, uint8_t function) {
    int32_t total = 0;
    while (count > 0) {
        // No call moves more than transfer_piece_bytes. For a count of 100,000 the pieces are
        // 49,152, 49,152 and 1,696.
        int32_t piece = count > transfer_piece_bytes ? transfer_piece_bytes : count;
        RegisterBlock registers{};
        set_high_byte(registers.ax, function);
        registers.bx = handle;
        registers.cx = uint16_t(piece);
        registers.ds = buffer.segment;
        registers.dx = buffer.offset;
        // A failed call leaves total at the bytes the earlier pieces moved.
        if (!dos_call(registers)) break;
        int32_t got = registers.ax;
        total += got;
        count -= got;
        // A piece that moved fewer bytes than asked, for example a read at end of file, ends the
        // transfer with count still above 0.
        if (got != piece) break;
        // The offset is advanced and then normalized, so the next piece starts at offset 0 to 15.
        // For example, 1234:0005 plus C000h becomes 1E34:0005.
        buffer = normalize_pointer({buffer.segment, uint16_t(buffer.offset + piece)});
    }
    return total;
}

int32_t file_seek(uint16_t handle, int32_t offset, uint16_t whence) {
    RegisterBlock registers{};
    set_high_byte(registers.ax, dos_seek);
    set_low_byte(registers.ax, uint8_t(whence));
    registers.bx = handle;
    // DOS takes the 32-bit offset split as CX:DX, with the high word in CX. A negative offset
    // passes as its two's complement: -10 gives CX FFFFh and DX FFF6h.
    registers.cx = high_word(uint32_t(offset));
    registers.dx = low_word(uint32_t(offset));
    if (!dos_call(registers)) return -1;
    // The new position comes back as DX:AX, and join_words takes the low word first.
    return int32_t(join_words(registers.ax, registers.dx));
}

int file_delete(const char* name) {
    RegisterBlock registers{};
    set_high_byte(registers.ax, dos_delete);
    point_ds_dx_at(registers, name);
    return dos_call(registers) ? 1 : 0;
}

int file_rename(const char* old_name, const char* new_name) {
    RegisterBlock registers{};
    set_high_byte(registers.ax, dos_rename);
    point_ds_dx_at(registers, old_name);
    Address new_address = far_address(new_name);
    registers.es = new_address.segment;
    // Rename takes the new name in ES:DI, next to the old name in DS:DX.
    registers.di = new_address.offset;
    return dos_call(registers) ? 1 : 0;
}

int file_exists(const char* name) {
    // Existence is tested by a read-only open, so a file that is present but cannot be opened
    // counts as absent.
    uint16_t handle = file_open(name, open_read_only);
    if (handle == 0) return 0;
    file_close(handle);
    return 1;
}
