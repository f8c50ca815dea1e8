#pragma once
#include <cstdint>

#include "machine/front_end.h"

constexpr uint8_t text_mode = 0x03;
constexpr uint8_t graphics_mode_13h = 0x13;
constexpr uint8_t retrace_status_bit = 0x08;

// Mode 13h refreshes 70.086 times a second; the vertical retrace pulse lasts two scan lines.
constexpr int64_t refresh_millihertz = 70'086;
constexpr int64_t retrace_pulse_ns = 64'000;

void vga_reset(const FrontEnd* front_end);

// Mode set through the BIOS: false when the front end cannot give the window.
bool vga_set_mode(uint8_t mode);
uint8_t vga_mode();

void dac_write_index_write_3c8(uint8_t value);
void dac_data_write_3c9(uint8_t value);
// Outside a retrace, the read sleeps until the next retrace begins: the program would only spin.
uint8_t status_read_3da();

const uint8_t* vga_dac();
uint8_t vga_dac_write_index();

// Retrace k begins at k / 70.086 s.
int64_t retrace_start_time(int64_t index);
int64_t retrace_index_at(int64_t time_ns);
bool in_retrace(int64_t time_ns);
// Hands the front end the picture of every refresh whose retrace has ended since the last
// call, if it changed, and lets the front end pump its events once a refresh.
void vga_refresh();
