#pragma once
#include <cstdint>

#include "fli/picture.h"

// The chunk decoders. Each is told where its payload ends and reads nothing at or past end;
// writes outside the 64,000 picture bytes and colour entries past 255 are dropped. A payload
// cut short is decoded as far as it goes.

void decode_color_chunk(const uint8_t* payload, const uint8_t* end, ColorMap* color_map);
// An FLI_LC line count of 0 means no lines.
void decode_line_delta(const uint8_t* payload, const uint8_t* end, uint8_t* pixels);
void decode_byte_run(const uint8_t* payload, const uint8_t* end, uint8_t* pixels, uint16_t lines);
// FLI_LC and FLI_BRUN packets are stored with the processor's byte-masked stores where it has
// them (x86-64 with AVX-512BW), else as 16-byte blocks through a scratch row; both write the same
// pictures. Tests and fuzzers choose each in turn; asking for masked stores where there are none
// keeps the blocks.
bool decoders_masked_stores_available();
void decoders_use_masked_stores(bool wanted);
// FLI_COPY: the first 64,000 payload bytes become the picture, as 32,000 words.
void decode_copy_chunk(const uint8_t* payload, const uint8_t* end, uint8_t* pixels);
// FLI_BLACK: the screen's bytes per row times its height, cleared.
void clear_pixels(const ScreenBuffer* screen);
// Clears count bytes (rounded down to whole words) of machine memory, in pieces of at most
// 32,000 words that never cross the end of a segment.
void clear_bytes(uint8_t* destination, int32_t count);
void fill_words(uint16_t value, uint8_t* destination, uint16_t count);
void copy_words(const uint8_t* source, uint8_t* destination, uint16_t count);
