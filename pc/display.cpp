/*
 * The program's side of the display and keyboard: BIOS services through the interrupt gateway, and
 * the VGA's DAC and status ports through IN and OUT.
 */
#include "pc/display.h"

#include "machine/memory.h"
#include "machine/ports.h"
#include "pc/far_pointer.h"
#include "pc/gateway.h"

constexpr uint16_t video_interrupt = 0x10;
constexpr uint16_t keyboard_interrupt = 0x16;

uint8_t* picture_memory() { return far_pointer({video_segment, 0}); }

uint16_t set_video_mode(uint16_t mode) {
    RegisterBlock registers{};
    set_high_byte(registers.ax, 0x00);
    set_low_byte(registers.ax, uint8_t(mode));
    return call_interrupt(video_interrupt, &registers, &registers);
}

uint16_t get_video_mode() {
    RegisterBlock registers{};
    set_high_byte(registers.ax, 0x0F);
    call_interrupt(video_interrupt, &registers, &registers);
    // Function 0Fh leaves the mode in AL; AH is masked off.
    return registers.ax & 0x00FF;
}

uint16_t poll_key() {
    RegisterBlock registers{};
    set_high_byte(registers.ax, 0x01);
    // Function 01h only looks: zero flag set means the buffer is empty; function 00h then takes
    // the key into AX.
    if (call_interrupt(keyboard_interrupt, &registers, &registers) & zero_flag) return 0;
    set_high_byte(registers.ax, 0x00);
    call_interrupt(keyboard_interrupt, &registers, &registers);
    return registers.ax;
}

void load_color_chunk_to_dac(const uint8_t* payload, const uint8_t* end) {
    if (end - payload < 2) return;
    // A 16-bit little-endian packet count, then per packet a skip byte added to the index, a count
    // byte (0 meaning 256) and that many 3-byte entries; skip 16, count 2 sets entries 16 and 17.
    int packets = payload[0] | payload[1] << 8;
    const uint8_t* p = payload + 2;
    int index = 0;
    while (packets-- > 0 && end - p >= 2) {
        index += p[0];
        int count = p[1] == 0 ? 256 : p[1];
        p += 2;
        for (; count > 0 && end - p >= 3 && index < dac_entries; --count, ++index, p += 3) {
            ports_out(dac_write_index_port, uint8_t(index));
            ports_out(dac_data_port, p[0]);
            ports_out(dac_data_port, p[1]);
            ports_out(dac_data_port, p[2]);
        }
        // An entry cut short by end or index 256 stops the whole chunk, not just this packet.
        if (count > 0) return;
    }
}

// A short jump over one byte: a few bus cycles of I/O recovery before each DAC data write.
static void io_recovery_pause() { asm volatile("" ::: "memory"); }

void set_dac_range(uint16_t first_index, uint16_t count, const uint8_t* table) {
    // Eight bits, so 250 with a count of 10 wraps to 0 after 255.
    uint8_t index = uint8_t(first_index);
    for (; count > 0; --count, ++index) {
        ports_out(dac_write_index_port, index);
        for (int component = 0; component < 3; ++component) {
            io_recovery_pause();
            ports_out(dac_data_port, *table++);
        }
    }
}

void set_dac_color0_grey(uint16_t level) {
    ports_out(dac_write_index_port, 0);
    for (int component = 0; component < 3; ++component) {
        io_recovery_pause();
        ports_out(dac_data_port, uint8_t(level));
    }
}

void await_retrace() {
    // Outside a retrace each read sleeps the machine until the next one, so this loop does not
    // spin through machine time.
    while (!(ports_in(input_status_port) & retrace_status_bit)) {
    }
}

void await_retrace_end() {
    while (ports_in(input_status_port) & retrace_status_bit) {
    }
}

uint16_t read_display_status() { return ports_in(input_status_port); }
