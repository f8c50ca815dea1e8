#pragma once
#include <cstdint>

#include "machine/key_buffer.h"
#include "machine/vga.h"

// The display and the keyboard: BIOS video and keyboard services and the VGA's ports. The mode
// 13h facts (picture and palette sizes, ports) and the key codes are the PC's own, from its
// devices' headers.

// The mode 13h picture at A000:0000, as the program addresses it.
uint8_t* picture_memory();

// open_screen and close_screen.
uint16_t set_video_mode(uint16_t mode);
uint16_t get_video_mode();
// The playback loop before every frame; the playlist after a file that did not open.
// One key at most, taken out of the buffer; 0 when none waits.
uint16_t poll_key();

// The frame reader, for every colour chunk of a shown frame: the chunk's packets straight into
// the DAC, each entry at its own index. Reads nothing at or past end; entries past 255 are
// dropped.
void load_color_chunk_to_dac(const uint8_t* payload, const uint8_t* end);
// count entries from first_index (wrapping after 255) out of a table of 3 bytes an entry.
// A count of 0 writes nothing.
void set_dac_range(uint16_t first_index, uint16_t count, const uint8_t* table);
void set_dac_color0_grey(uint16_t level);

// The frame reader before decoding, and the playback loop while it holds a frame: returns once
// a vertical retrace is under way.
void await_retrace();
void await_retrace_end();
uint16_t read_display_status();
