#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

// The FLI records, read in place: their bytes come from the file as they stand, and fields are
// read at their offsets. FLI is little-endian, and so is the host.
static_assert(std::endian::native == std::endian::little);

constexpr uint16_t fli_file_type = 0xAF11;
constexpr uint16_t fli_frame_type = 0xF1FA;
constexpr int fli_header_bytes = 128;
constexpr int frame_header_bytes = 16;
constexpr int chunk_header_bytes = 6;
// A frame record, header included, must be smaller than the frame buffer it is read into.
constexpr uint32_t frame_buffer_bytes = 65'058;

constexpr uint16_t FLI_COLOR = 11;
constexpr uint16_t FLI_LC = 12;
constexpr uint16_t FLI_BLACK = 13;
constexpr uint16_t FLI_BRUN = 15;
constexpr uint16_t FLI_COPY = 16;

#pragma pack(push, 1)
// The 128-byte file header. Bytes 26 to 31 are the player's own once the header is in memory:
// the open file's handle and where frame 2 begins.
struct FliHeader {
    uint32_t file_size;  // not read
    uint16_t type;
    int16_t frame_count;
    uint8_t unread_8[8];
    int16_t speed;  // ticks from one frame to the next
    uint8_t unread_18[8];
    uint16_t handle;
    uint32_t frame2_position;
    uint8_t unread_32[96];
};

struct FliFrameHeader {
    uint32_t size;  // the whole record, these 16 bytes included
    uint16_t type;
    int16_t chunk_count;
    uint8_t unread_8[8];
};

struct FliChunkHeader {
    uint32_t size;  // the whole chunk, these 6 bytes included; only the low 16 bits step the walk
    uint16_t type;
};
#pragma pack(pop)

static_assert(sizeof(FliHeader) == fli_header_bytes);
static_assert(offsetof(FliHeader, speed) == 16 && offsetof(FliHeader, handle) == 26 &&
              offsetof(FliHeader, frame2_position) == 28);
static_assert(sizeof(FliFrameHeader) == frame_header_bytes);
static_assert(sizeof(FliChunkHeader) == chunk_header_bytes);
