#pragma once
#include <cstdint>

#include "machine/front_end.h"

// The VGA as mode 13h sees it:
//   mode 03h   text; the terminal is the text screen
//   mode 13h   320 x 200, one byte a pixel at A000:0000, rows top to bottom
//   port 3C8h  write: DAC write index; the component count starts again at red
//   port 3C9h  write: DAC data, red, green, blue of 6 bits each; then the index steps on
//   port 3DAh  read: input status 1, bit 3 set during the vertical retrace
constexpr uint8_t video_mode_text = 0x03;
constexpr uint8_t video_mode_13h = 0x13;
constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int picture_bytes = screen_width * screen_height;
constexpr int dac_entries = 256;
constexpr int dac_bytes = 3 * dac_entries;
constexpr uint16_t dac_write_index_port = 0x3C8;
constexpr uint16_t dac_data_port = 0x3C9;
constexpr uint16_t input_status_port = 0x3DA;
constexpr uint8_t retrace_status_bit = 0x08;

// Mode 13h refreshes 70.086 times a second; the vertical retrace pulse lasts two scan lines.
constexpr int64_t refresh_millihertz = 70'086;
constexpr int64_t retrace_pulse_ns = 64'000;

void vga_reset(const FrontEnd* front_end);

// Mode set through the BIOS: false when the front end cannot give the window. Mode 13h starts
// with a black picture; the DAC keeps its colours.
bool vga_set_mode(uint8_t mode);
uint8_t vga_mode();

void vga_dac_index_write_3c8(uint8_t value);
void vga_dac_data_write_3c9(uint8_t value);
// Outside a retrace, the read sleeps until the next retrace begins: the program would only spin.
uint8_t vga_status_read_3da();

// All 256 entries at once, as the BIOS loads them on a mode set; it costs the clock nothing.
void vga_load_dac(const uint8_t* entries);
const uint8_t* vga_dac();
uint8_t vga_dac_write_index();

// Retrace k begins at k / 70.086 s.
int64_t vga_retrace_start_time(int64_t index);
int64_t vga_retrace_index_at(int64_t time_ns);
bool vga_in_retrace(int64_t time_ns);
// Hands the front end the picture of every refresh whose retrace has ended since the last
// call, if it changed, and lets the front end pump its events once a refresh.
void vga_refresh();
