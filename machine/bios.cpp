#include "machine/bios.h"

#include "machine/bios_keyboard.h"
#include "machine/cpu.h"
#include "machine/memory.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/ports.h"
#include "machine/vga.h"

constexpr Address timer_handler_address{bios_code_segment, 0xFEA5};
constexpr Address video_handler_address{bios_code_segment, 0xF065};

// The VGA BIOS's 256-colour palette, which setting mode 13h loads into the DAC (6-bit values):
//   0-15     the 16 colours of the text modes
//   16-31    16 greys from black to white
//   32-247   three groups of 72 by intensity (high, medium, low): in each, 24 hues round the
//            colour wheel at high, medium and low saturation
//   248-255  black
static constexpr uint8_t standard_colours[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
};
static constexpr uint8_t grey_steps[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                           0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
// The five levels a component takes in each run of 24 hues, least to most; the runs go high
// intensity at high, medium and low saturation, then medium intensity, then low.
static constexpr uint8_t hue_run_levels[9][5] = {
    {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
};
// The colour wheel from blue through magenta, red, yellow, green and cyan: each hue's red, green
// and blue as a step of its run's levels.
static constexpr uint8_t hue_wheel[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

static void load_default_palette() {
    uint8_t dac[dac_bytes] = {};
    uint8_t* entry = dac;
    for (const auto& colour : standard_colours)
        for (uint8_t component : colour) *entry++ = component;
    for (uint8_t grey : grey_steps)
        for (int component = 0; component < 3; ++component) *entry++ = grey;
    for (const auto& levels : hue_run_levels)
        for (const auto& hue : hue_wheel)
            for (uint8_t step : hue) *entry++ = levels[step];
    vga_load_dac(dac);
}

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

static void video_set_mode() {
    uint8_t mode = cpu_low_byte(cpu().ax) & 0x7F;
    if (vga_set_mode(mode) && mode == video_mode_13h) load_default_palette();
}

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

void bios_install() {
    cpu_register_handler(timer_handler_address, bios_timer_interrupt);
    cpu_register_handler(video_handler_address, bios_video_interrupt);
    cpu_write_vector(0x08, timer_handler_address);
    cpu_write_vector(0x10, video_handler_address);
    bios_keyboard_install();
}

void bios_restore_timer() {
    cpu_write_vector(0x08, timer_handler_address);
    pit_restore_boot_divisor();
}
