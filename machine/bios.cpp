#include "machine/bios.h"

#include "machine/clock.h"
#include "machine/cpu.h"
#include "machine/keyboard.h"
#include "machine/memory.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/ports.h"
#include "machine/vga.h"

constexpr Address timer_handler_address{bios_code_segment, 0xFEA5};
constexpr Address video_handler_address{bios_code_segment, 0xF065};
constexpr Address keyboard_handler_address{bios_code_segment, 0xE82E};

uint32_t bios_tick_count() { return memory_read_dword(bios_tick_count_address); }

static void bios_timer_interrupt() {
    uint32_t ticks = bios_tick_count() + 1;
    if (ticks >= bios_ticks_per_day) {
        ticks = 0;
        *memory_at(bios_midnight_flag_address) = 1;
    }
    memory_write_dword(bios_tick_count_address, ticks);
    ports_out(pic_command_port, pic_end_of_interrupt);
}

static void video_set_mode() { vga_set_mode(cpu_low_byte(cpu().ax) & 0x7F); }

static void video_get_mode() {
    uint8_t columns = vga_mode() == video_mode_13h ? 40 : 80;
    cpu().ax = uint16_t(columns << 8 | vga_mode());
    cpu().bx &= 0x00FF;  // display page 0 in BH
}

static void bios_video_interrupt() {
    switch (cpu_high_byte(cpu().ax)) {
        case 0x00: video_set_mode(); break;
        case 0x0F: video_get_mode(); break;
        default: break;
    }
}

// Like the BIOS, waits with interrupts enabled, here one display refresh at a time.
static void keyboard_read_key() {
    cpu_enable_interrupts();
    while (keyboard_empty()) {
        vga_refresh();
        if (!keyboard_empty()) break;
        clock_sleep_until(vga_retrace_start_time(vga_retrace_index_at(clock_now()) + 1) +
                          retrace_pulse_ns);
        cpu_safe_point();
    }
    cpu_disable_interrupts();
    cpu().ax = keyboard_take();
}

static void keyboard_status() {
    vga_refresh();
    if (keyboard_empty()) {
        cpu_flags() |= zero_flag;
        return;
    }
    cpu_flags() &= uint16_t(~zero_flag);
    cpu().ax = keyboard_peek();
}

static void bios_keyboard_interrupt() {
    switch (cpu_high_byte(cpu().ax)) {
        case 0x00: keyboard_read_key(); break;
        case 0x01: keyboard_status(); break;
        default: break;
    }
}

void bios_install() {
    keyboard_reset();
    cpu_register_handler(timer_handler_address, bios_timer_interrupt);
    cpu_register_handler(video_handler_address, bios_video_interrupt);
    cpu_register_handler(keyboard_handler_address, bios_keyboard_interrupt);
    cpu_write_vector(0x08, timer_handler_address);
    cpu_write_vector(0x10, video_handler_address);
    cpu_write_vector(0x16, keyboard_handler_address);
}

void bios_restore_timer() {
    cpu_write_vector(0x08, timer_handler_address);
    pit_restore_boot_divisor();
}
