#include "machine/machine.h"

#include "machine/bios.h"
#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/exit.h"
#include "machine/heap.h"
#include "machine/host_signals.h"
#include "machine/keyboard.h"
#include "machine/memory.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/ports.h"
#include "machine/vga.h"

// The one table of the machine's ports.
static constexpr PortDevice port_devices[] = {
    {pic_command_port, nullptr, pic_command_write_20},
    {pit_channel0_port, nullptr, pit_channel0_write_40},
    {dac_write_index_port, nullptr, vga_dac_index_write_3c8},
    {dac_data_port, nullptr, vga_dac_data_write_3c9},
    {input_status_port, vga_status_read_3da, nullptr},
    {keyboard_data_port, keyboard_data_read_60, nullptr},
};

// Each time the program enters the machine: a caught signal first (Ctrl+Break), then, while
// interrupts are enabled, every timer interrupt that is due and a keyboard interrupt for every
// code the keyboard has sent.
static void machine_safe_point() {
    exit_break_if_signalled();
    if (!cpu_interrupts_enabled()) return;
    pit_deliver_due_interrupts();
    keyboard_deliver_due_interrupts();
}

static void restore_text_mode() { vga_set_mode(video_mode_text); }

void machine_boot(const MachineConfig& config) {
    memory_reset();
    heap_reset();
    cpu_reset();
    cpu_set_safe_point_hook(machine_safe_point);
    clock_reset(config.clock);
    pic_reset();
    pit_reset();
    vga_reset(config.front_end);
    keyboard_reset();
    ports_connect(port_devices);
    bios_install();
    dos_install();
    exit_reset();
    exit_undo_on_break(restore_text_mode);
    exit_undo_on_break(bios_restore_timer);
    host_signals_catch(config.catch_signals);
}
