/*
 * Reads one FLI frame record into a frame buffer, checks its header and decodes it onto a screen
 * buffer: read_frame reads the header and then the body, decode_frame walks the chunks, and
 * decode_chunk passes each payload, with its end, to the decoder for its type.
 */
#include "fli/frame_reader.h"

#include "fli/decoders.h"
#include "fli/records.h"
#include "pc/display.h"
#include "pc/dos_file.h"
#include "pc/far_pointer.h"
#include "player/fatal.h"

static void decode_chunk(const ScreenBuffer* screen, uint16_t type, const uint8_t* payload, const uint8_t* end,
                         uint16_t to_display) {
    switch (type) {
        case FLI_COLOR:
            // The DAC is loaded before the colour map, and only for a frame meant for the screen.
            if (to_display) load_color_chunk_to_dac(payload, end);
            decode_color_chunk(payload, end, screen->color_map);
            break;
        case FLI_LC: decode_line_delta(payload, end, screen->pixels); break;
        case FLI_BLACK: clear_pixels(screen); break;
        case FLI_BRUN: decode_byte_run(payload, end, screen->pixels, screen->height); break;
        case FLI_COPY: decode_copy_chunk(payload, end, screen->pixels); break;
        default: break;  // 14 and unknown types are stepped over
    }
}

void decode_frame(const ScreenBuffer* screen, const uint8_t* record, uint16_t to_display) {
    auto header = reinterpret_cast<const FliFrameHeader*>(record);
    const uint8_t* record_end = record + header->size;
    if (to_display) await_retrace();
    const uint8_t* chunk = record + frame_header_bytes;
    for (int16_t i = 0; i < header->chunk_count; ++i) {
        // The chunk header must fit in what is left; chunk never passes record_end, so the
        // difference is never negative.
        if (record_end - chunk < chunk_header_bytes) return;
        auto chunk_header = reinterpret_cast<const FliChunkHeader*>(chunk);
        // Only the low 16 bits step the walk: a stored size of 65,542 steps 6 bytes.
        uint16_t size = uint16_t(chunk_header->size);
        // A size below the header's 6 bytes could not step past the header, and a size of 0 would
        // decode the same chunk again.
        if (size < chunk_header_bytes) return;
        bool runs_past_record = size > record_end - chunk;
        const uint8_t* chunk_end = runs_past_record ? record_end : chunk + size;
        decode_chunk(screen, chunk_header->type, chunk + chunk_header_bytes, chunk_end, to_display);
        if (runs_past_record) return;
        chunk = chunk_end;
    }
}

int16_t read_frame(const char* name, uint16_t handle, const ScreenBuffer* screen, FrameBuffer* buffer,
                   uint16_t to_display) {
    uint8_t* record = buffer->bytes;
    auto header = reinterpret_cast<const FliFrameHeader*>(record);
    if (file_transfer(handle, far_address(record), frame_header_bytes, dos_read) < frame_header_bytes)
        fail_short_read(name);
    if (header->type != fli_frame_type) fail_bad_magic(name);
    // The size must be 16 to 65,057: at least the header, and small enough that the body fits in
    // the buffer after it. A size of 16 gives a body of 0.
    if (header->size >= frame_buffer_bytes || header->size < frame_header_bytes) fail_damaged(name);
    int32_t body = int32_t(header->size) - frame_header_bytes;
    if (file_transfer(handle, far_address(record + frame_header_bytes), body, dos_read) < body)
        fail_short_read(name);
    decode_frame(screen, record, to_display);
    return 1;
}

void fail_bad_magic(const char*) { fatal_error("Bad magic! Not a FLI frame"); }

void fail_damaged(const char* name) { fatal_error_with_name("File %s appears to be damaged", name); }
