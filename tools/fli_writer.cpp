/*
 * Builds FLI files from whole pictures and palettes. Line encoders make FLI_BRUN and FLI_LC
 * payloads, and raw_chunk and raw_frame wrap payloads with their sizes and types. encode_fli_with
 * writes the 128-byte header, a first record that stands alone, a change record for each later
 * frame and a loop-back record to the first frame, then writes the total size over the header's
 * first four bytes. A record whose asked picture chunk would reach frame_buffer_bytes takes the
 * smallest chunk instead. split_records reads the records back for tests.
 */
#include "tools/fli_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Limits of a packet's signed count byte. FLI_LC writes runs as negative counts down to -128 and
// literals as positive counts up to 127; FLI_BRUN does the opposite, so the two kinds swap limits.
constexpr int longest_lc_literal = 127, longest_lc_run = 128;
constexpr int longest_brun_run = 127, longest_brun_literal = 128;
// Repeats shorter than this are written inside literals.
constexpr int shortest_worthwhile_run = 3;

// Low byte first: 0x1234 is written as 34 12.
void put_u16(Bytes& to, uint16_t value) {
    to.push_back(uint8_t(value));
    to.push_back(uint8_t(value >> 8));
}

void put_u32(Bytes& to, uint32_t value) {
    put_u16(to, uint16_t(value));
    put_u16(to, uint16_t(value >> 16));
}

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Counts equal pixels from x, at least 1 and at most longest, stopping at width. For 5 5 5 7 and x
// = 0 it gives 3.
static int run_length(const uint8_t* line, int x, int width, int longest) {
    int n = 1;
    while (x + n < width && n < longest && line[x + n] == line[x]) ++n;
    return n;
}

// One FLI_BRUN line: a packet-count byte, then packets that together cover all 320 pixels.
static Bytes encode_run_line(const uint8_t* line) {
    Bytes packets;
    int count = 0;
    for (int x = 0; x < screen_width; ++count) {
        int run = run_length(line, x, screen_width, longest_brun_run);
        if (run >= shortest_worthwhile_run) {
            packets.push_back(uint8_t(run));
            packets.push_back(line[x]);
            x += run;
            continue;
        }
        // The literal grows until a pixel starts a run of 3, the line ends, or it holds 128 bytes.
        int n = 0;
        while (x + n < screen_width && n < longest_brun_literal &&
               run_length(line, x + n, screen_width, shortest_worthwhile_run) < shortest_worthwhile_run)
            ++n;
        if (n == 0) n = 1;
        // In FLI_BRUN a negative count marks a literal: 5 bytes are counted as 0xFB.
        packets.push_back(uint8_t(-n));
        packets.insert(packets.end(), line + x, line + x + n);
        x += n;
    }
    Bytes out{uint8_t(count)};
    append(out, packets);
    return out;
}

Bytes encode_byte_run(const uint8_t* pixels) {
    Bytes out;
    for (int y = 0; y < screen_height; ++y) append(out, encode_run_line(pixels + y * screen_width));
    return out;
}

// A position past the line's end counts as changed, so a skip never runs beyond pixel 319.
static bool unchanged_at(const uint8_t* before, const uint8_t* after, int x) {
    return x < screen_width && before[x] == after[x];
}

// Packets of one FLI_LC line: skip, then a run (size < 0) or a literal (size >= 0).
static Bytes encode_delta_line(const uint8_t* before, const uint8_t* after) {
    Bytes packets;
    int count = 0;
    int x = 0;
    for (;;) {
        int skip = 0;
        while (unchanged_at(before, after, x + skip)) ++skip;
        // Unchanged pixels at the end of a line need no packet.
        if (x + skip >= screen_width) break;
        // A skip byte holds at most 255. Longer skips are split off as skip-255 packets with an
        // empty literal, so a skip of 300 becomes (255, 0) and then a skip of 45.
        while (skip > 255) {
            packets.insert(packets.end(), {255, 0});
            ++count;
            skip -= 255;
            x += 255;
        }
        x += skip;
        packets.push_back(uint8_t(skip));
        ++count;
        int run = run_length(after, x, screen_width, longest_lc_run);
        if (run >= shortest_worthwhile_run) {
            packets.push_back(uint8_t(-run));
            packets.push_back(after[x]);
            x += run;
            continue;
        }
        int n = 0;
        // The literal stops where two unchanged pixels would cost less as a skip, or where a run
        // of 4 begins.
        while (x + n < screen_width && n < longest_lc_literal &&
               !(unchanged_at(before, after, x + n) && unchanged_at(before, after, x + n + 1)) &&
               run_length(after, x + n, screen_width, 4) < 4)
            ++n;
        if (n == 0) n = 1;
        packets.push_back(uint8_t(n));
        packets.insert(packets.end(), after + x, after + x + n);
        x += n;
    }
    // The line starts with its packet count; the count byte is written even when it is 0.
    Bytes out{uint8_t(count)};
    append(out, packets);
    return out;
}

static bool same_row(const uint8_t* a, const uint8_t* b, int y) {
    return std::memcmp(a + y * screen_width, b + y * screen_width, screen_width) == 0;
}

// The payload holds the first changed line, the number of lines through the last changed one, and
// then each line's packets. If rows 10 and 12 change, it writes 10 and 3, and row 11 is the single
// byte 0.
Bytes encode_line_delta(const uint8_t* previous, const uint8_t* next) {
    int first = 0, last = screen_height - 1;
    while (first < screen_height && same_row(previous, next, first)) ++first;
    if (first == screen_height) return {};
    while (same_row(previous, next, last)) --last;
    Bytes out;
    put_u16(out, uint16_t(first));
    put_u16(out, uint16_t(last - first + 1));
    for (int y = first; y <= last; ++y)
        append(out, encode_delta_line(previous + y * screen_width, next + y * screen_width));
    return out;
}

static bool same_entry(const uint8_t* a, const uint8_t* b, int i) { return std::memcmp(a + 3 * i, b + 3 * i, 3) == 0; }

// Each packet holds its skip from the end of the previous packet, an entry count and the RGB
// triples. If entries 5 and 6 change and then entry 10 does, the packets are (5, 2, …) and (3, 1,
// …).
Bytes encode_color_changes(const uint8_t* previous, const uint8_t* next) {
    Bytes packets;
    uint16_t count = 0;
    int end_of_last = 0;
    for (int i = 0; i < 256;) {
        if (same_entry(previous, next, i)) {
            ++i;
            continue;
        }
        int n = 1;
        while (i + n < 256 && !same_entry(previous, next, i + n)) ++n;
        packets.push_back(uint8_t(i - end_of_last));
        packets.push_back(uint8_t(n));  // 256 is written as 0
        packets.insert(packets.end(), next + 3 * i, next + 3 * (i + n));
        ++count;
        i += n;
        end_of_last = i;
    }
    if (count == 0) return {};
    Bytes out;
    put_u16(out, count);
    append(out, packets);
    return out;
}

// A single packet with skip 0 and count 0, where 0 stands for 256 entries, followed by the whole
// palette.
Bytes encode_full_palette(const uint8_t* palette) {
    Bytes out;
    put_u16(out, 1);
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), palette, palette + dac_bytes);
    return out;
}

// The size is written as given, so it may disagree with the payload.
Bytes raw_chunk_sized(uint32_t size, uint16_t type, const Bytes& payload) {
    Bytes out;
    put_u32(out, size);
    put_u16(out, type);
    append(out, payload);
    return out;
}

// Chunks are padded to an even size, as the format's writers do.
Bytes raw_chunk(uint16_t type, const Bytes& payload) {
    Bytes padded = payload;
    if (padded.size() % 2) padded.push_back(0);
    // The size includes the chunk's 6-byte header.
    return raw_chunk_sized(uint32_t(padded.size() + 6), type, padded);
}

static bool all_black(const uint8_t* pixels) {
    return std::all_of(pixels, pixels + picture_bytes, [](uint8_t v) { return v == 0; });
}

// FLI_BLACK needs no payload. Otherwise FLI_COPY is the baseline, and FLI_LC or FLI_BRUN replaces
// it only when strictly smaller. The identity check above means the line delta here is never
// empty.
Bytes encode_picture_change(const uint8_t* previous, const uint8_t* next) {
    if (std::memcmp(previous, next, picture_bytes) == 0) return {};
    if (all_black(next)) return raw_chunk(FLI_BLACK, {});
    Bytes best = raw_chunk(FLI_COPY, Bytes(next, next + picture_bytes));
    for (Bytes candidate : {raw_chunk(FLI_LC, encode_line_delta(previous, next)),
                            raw_chunk(FLI_BRUN, encode_byte_run(next))})
        if (candidate.size() < best.size()) best = std::move(candidate);
    return best;
}

// Writes size, type and chunk count, then zeros up to 16 bytes.
Bytes raw_frame_header(uint32_t size, uint16_t type, int16_t chunk_count) {
    Bytes out;
    put_u32(out, size);
    put_u16(out, type);
    put_u16(out, uint16_t(chunk_count));
    out.resize(16, 0);
    return out;
}

Bytes raw_frame(const std::vector<Bytes>& chunks) {
    size_t size = 16;
    for (const Bytes& chunk : chunks) size += chunk.size();
    Bytes out = raw_frame_header(uint32_t(size), fli_frame_type, int16_t(chunks.size()));
    for (const Bytes& chunk : chunks) append(out, chunk);
    return out;
}

// The size field starts at 0 and is filled in by encode_fli_with. After the speed field, zeros pad
// the header to 128 bytes.
Bytes raw_file_header(int16_t frame_count, int16_t speed, uint16_t type) {
    Bytes out;
    put_u32(out, 0);
    put_u16(out, type);
    put_u16(out, uint16_t(frame_count));
    put_u16(out, screen_width);
    put_u16(out, screen_height);
    put_u16(out, 8);  // bits a pixel
    put_u16(out, 0);
    put_u16(out, uint16_t(speed));
    out.resize(128, 0);
    return out;
}

// The chunks that turn previous into next as asked; empty when nothing is asked and nothing
// changes.
static std::vector<Bytes> asked_picture_chunks(const uint8_t* previous, const uint8_t* next, PictureChunk kind) {
    switch (kind) {
        case PictureChunk::line_delta: {
            Bytes delta = encode_line_delta(previous, next);
            if (delta.empty()) return {};
            return {raw_chunk(FLI_LC, delta)};
        }
        // FLI_BRUN and FLI_COPY are written even when the picture is unchanged.
        case PictureChunk::byte_run: return {raw_chunk(FLI_BRUN, encode_byte_run(next))};
        case PictureChunk::copy: return {raw_chunk(FLI_COPY, Bytes(next, next + picture_bytes))};
        // FLI_BLACK clears the screen, then an FLI_LC from the cleared picture draws the rest.
        case PictureChunk::black: {
            std::vector<Bytes> chunks{raw_chunk(FLI_BLACK, {})};
            if (all_black(next)) return chunks;
            Bytes cleared(picture_bytes, 0);
            chunks.push_back(raw_chunk(FLI_LC, encode_line_delta(cleared.data(), next)));
            return chunks;
        }
        case PictureChunk::smallest: break;
    }
    Bytes picture = encode_picture_change(previous, next);
    if (picture.empty()) return {};
    return {picture};
}

// Includes one frame header. The sum at the next check subtracts the second one.
static size_t record_size(const std::vector<Bytes>& chunks) {
    size_t size = frame_header_bytes;
    for (const Bytes& chunk : chunks) size += chunk.size();
    return size;
}

static Bytes change_frame(const WriterFrame& from, const WriterFrame& to, PictureChunk kind) {
    std::vector<Bytes> chunks;
    Bytes colors = encode_color_changes(from.palette.data(), to.palette.data());
    if (!colors.empty()) chunks.push_back(raw_chunk(FLI_COLOR, colors));
    std::vector<Bytes> picture = asked_picture_chunks(from.pixels.data(), to.pixels.data(), kind);
    // If the asked chunks would bring the record to frame_buffer_bytes, the smallest chunk is used
    // instead.
    if (record_size(chunks) + record_size(picture) - frame_header_bytes >= frame_buffer_bytes)
        picture = asked_picture_chunks(from.pixels.data(), to.pixels.data(), PictureChunk::smallest);
    for (Bytes& chunk : picture) chunks.push_back(std::move(chunk));
    return raw_frame(chunks);
}

// A full palette and the picture as FLI_BRUN; as FLI_COPY where the runs would not fit a record.
static Bytes first_frame(const WriterFrame& frame, PictureChunk kind) {
    Bytes palette = raw_chunk(FLI_COLOR, encode_full_palette(frame.palette.data()));
    // Only copy and black are tried from a cleared picture. Every other request gets FLI_BRUN.
    if (kind == PictureChunk::copy || kind == PictureChunk::black) {
        Bytes cleared(picture_bytes, 0);
        std::vector<Bytes> chunks{palette};
        for (Bytes& chunk : asked_picture_chunks(cleared.data(), frame.pixels.data(), kind)) chunks.push_back(chunk);
        // Falls back to FLI_BRUN or FLI_COPY if the asked record would not fit.
        if (record_size(chunks) < frame_buffer_bytes) return raw_frame(chunks);
    }
    Bytes record = raw_frame({palette, raw_chunk(FLI_BRUN, encode_byte_run(frame.pixels.data()))});
    if (record.size() < frame_buffer_bytes) return record;
    return raw_frame({palette, raw_chunk(FLI_COPY, Bytes(frame.pixels.begin(), frame.pixels.end()))});
}

Bytes encode_fli_with(const std::vector<WriterFrame>& frames, int16_t speed, const std::vector<PictureChunk>& chunks) {
    // Record 0 is frame 1 and record frames.size() is the loop-back. Records past the list's end
    // take the smallest chunk.
    auto asked = [&](size_t record) { return record < chunks.size() ? chunks[record] : PictureChunk::smallest; };
    Bytes out = raw_file_header(int16_t(frames.size()), speed);
    // frames must not be empty.
    const WriterFrame& first = frames.front();
    append(out, first_frame(first, asked(0)));
    for (size_t i = 1; i < frames.size(); ++i) append(out, change_frame(frames[i - 1], frames[i], asked(i)));
    // The loop-back record carries only the changes from the last frame back to the first, palette
    // included.
    append(out, change_frame(frames.back(), first, asked(frames.size())));
    uint32_t size = uint32_t(out.size());
    // Copies the size in the host's byte order.
    std::memcpy(out.data(), &size, 4);
    return out;
}

Bytes encode_fli(const std::vector<WriterFrame>& frames, int16_t speed) { return encode_fli_with(frames, speed, {}); }

std::vector<Bytes> split_records(const Bytes& file) {
    std::vector<Bytes> records;
    // Records start after the 128-byte header. Reading stops at a size below a frame header or one
    // that runs past the end; any trailing bytes are ignored.
    for (size_t at = 128; at + 16 <= file.size();) {
        uint32_t size;
        std::memcpy(&size, file.data() + at, 4);
        // The size is compared with the bytes that remain, so the sum cannot overflow.
        if (size < 16 || size > file.size() - at) break;
        records.emplace_back(file.begin() + long(at), file.begin() + long(at + size));
        at += size;
    }
    return records;
}

// Returns true only if every byte was written and the close succeeded. The file is closed even
// after a short write.
bool write_file(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}
