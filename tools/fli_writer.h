#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fli/records.h"
#include "pc/display.h"

// Writes FLI animations: for test fixtures, benchmarks and the demo. Not part of the player.
// The record layout and chunk types are the player's own (fli/records.h); the picture and
// palette sizes are mode 13h's.

using Bytes = std::vector<uint8_t>;

// One frame as the viewer sees it: 64,000 colour indices and 256 6-bit RGB entries.
struct WriterFrame {
    Bytes pixels;
    Bytes palette;
};

// The whole file: header, frame 1 as a full palette and FLI_BRUN, each later frame as the
// colour changes and the smallest picture chunk (FLI_LC, FLI_BRUN, FLI_COPY or FLI_BLACK), then
// the loop-back frame from the last frame to the first. No record reaches 65,058 bytes.
Bytes encode_fli(const std::vector<WriterFrame>& frames, int16_t speed);

// The picture chunk a record is asked to carry. `smallest` is encode_fli's own choice. `black`
// clears the picture and, where the frame is not all colour 0, draws the rest by FLI_LC from the
// cleared picture. A chunk asked for is written even where the picture does not change, and is
// kept only while the record stays below 65,058 bytes: past that the record takes the smallest.
enum class PictureChunk { smallest, line_delta, byte_run, copy, black };

// As encode_fli, with chunks[i] asked of record i: frames 1 to N, then the loop-back frame;
// records past the list's end take the smallest. Frame 1 must stand alone: there line_delta is
// taken as smallest (FLI_BRUN, or FLI_COPY where the runs would not fit).
Bytes encode_fli_with(const std::vector<WriterFrame>& frames, int16_t speed, const std::vector<PictureChunk>& chunks);
bool write_file(const std::string& path, const Bytes& bytes);

// Chunk payloads.
Bytes encode_byte_run(const uint8_t* pixels);
// Empty when the two pictures are the same.
Bytes encode_line_delta(const uint8_t* previous, const uint8_t* next);
// Empty when the two palettes are the same.
Bytes encode_color_changes(const uint8_t* previous, const uint8_t* next);
Bytes encode_full_palette(const uint8_t* palette);
// The picture chunk (header included) that turns previous into next at the least size; empty
// when nothing changes.
Bytes encode_picture_change(const uint8_t* previous, const uint8_t* next);

// Raw pieces, for malformed fixtures: any record, chunk or payload bytes.
Bytes raw_file_header(int16_t frame_count, int16_t speed, uint16_t type = fli_file_type);
Bytes raw_chunk(uint16_t type, const Bytes& payload);
Bytes raw_chunk_sized(uint32_t size, uint16_t type, const Bytes& payload);
// A frame record of the given chunks, its size and chunk count from them.
Bytes raw_frame(const std::vector<Bytes>& chunks);
Bytes raw_frame_header(uint32_t size, uint16_t type, int16_t chunk_count);
void append(Bytes& to, const Bytes& more);
// The frame records of a file, one after the other from byte 128, as long as each is whole and
// at least its own header.
std::vector<Bytes> split_records(const Bytes& file);
void put_u16(Bytes& to, uint16_t value);
void put_u32(Bytes& to, uint32_t value);
