#include "fli/decoders.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pc/display.h"
#include "pc/far_pointer.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr size_t block_bytes = 16;
constexpr uint16_t largest_clear_piece_words = 32'000;

static uint16_t read_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// n bytes at offset position of an area of room bytes; what falls outside the area is dropped.
static void put_literal(uint8_t* area, size_t room, size_t position, const uint8_t* source, size_t n) {
    if (position >= room) return;
    std::memcpy(area + position, source, std::min(n, room - position));
}

static void put_run(uint8_t* area, size_t room, size_t position, uint8_t value, size_t n) {
    if (position >= room) return;
    std::memset(area + position, value, std::min(n, room - position));
}

// Short packets are the cost of a busy frame, and which kind comes next cannot be predicted:
// a branch on the kind mispredicts, and a packet waits on the one before it for where it starts.
// So a packet is stored as whole 16-byte blocks, two at least, into a scratch copy of its line
// that is then copied to the picture: its literal bytes, and then its first byte repeated over
// them for a run or into a spare area for a literal, both whatever its kind. The bytes past a
// packet are left for what follows to overwrite. The last bytes of a payload take the exact path.
#if defined(__SSE2__)
static inline __m128i load_block(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

static inline void store_block(uint8_t* p, __m128i bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes); }

// The first byte of a block in all 16.
static inline __m128i first_byte_repeated(__m128i block) {
    __m128i doubled = _mm_unpacklo_epi8(block, block);
    return _mm_shuffle_epi32(_mm_shufflelo_epi16(doubled, 0), 0);
}

// All ones for a size byte (read unsigned) of 0x80 and up, else 0.
static inline size_t high_mask(size_t size) { return size_t(0) - (size >> 7); }

// The length of a packet whose size byte (unsigned) is a count, or for 0x80 and up (high all
// ones) the negation of one: 0x80 is 128.
static inline size_t packet_length(size_t size, size_t high) { return (size ^ (high & 0xFF)) - high; }

// The compiler is kept from making a branch of a select on this mask.
static inline size_t opaque(size_t mask) {
#if defined(__x86_64__)
    asm("" : "+r"(mask));
#endif
    return mask;
}

#if defined(__x86_64__)
// One of two values (numbers or pointers) by a size byte's top bit, without a branch: the bit
// comes in no order.
template <typename Value>
static inline Value choose_by_high(size_t size, Value if_high, Value if_low) {
    asm("test $0x80, %[size]\n\tcmovne %[if_high], %[if_low]"
        : [if_low] "+r"(if_low)
        : [size] "r"(size), [if_high] "r"(if_high)
        : "cc");
    return if_low;
}
#endif

// Where a packet starts and its leading bytes. On x86-64 the next packet's are read from both
// places it may start before this packet's kind is known, and one of each is chosen by the kind
// with a conditional move: the next packet waits only on this one's size byte, for a load, an
// add and a move. The place that turns out not to be the next packet's lies at most 257 bytes
// past this one's start, and its two bytes are read: head_read_ahead bytes from a packet's start
// must be the payload's. Elsewhere (WebAssembly) the choice would be a branch, and the next head
// is read where it is.
struct PacketHead {
    const uint8_t* at;
    size_t skip;  // FLI_LC only
    size_t size;  // the size byte, unsigned
};

constexpr std::ptrdiff_t head_read_ahead = 2 + 255 + 2;

static inline PacketHead read_delta_head(const uint8_t* at) { return {at, at[0], at[1]}; }

// A run's 3 bytes, or a literal's 2 and its size.
static inline PacketHead next_delta_head(const PacketHead& head) {
#if defined(__x86_64__)
    PacketHead run = read_delta_head(head.at + 3);
    PacketHead literal = read_delta_head(head.at + 2 + head.size);
    return {choose_by_high(head.size, run.at, literal.at), choose_by_high(head.size, run.skip, literal.skip),
            choose_by_high(head.size, run.size, literal.size)};
#else
    return read_delta_head(head.at + (head.size & 0x80 ? 3 : 2 + head.size));
#endif
}

static inline PacketHead read_run_head(const uint8_t* at) { return {at, 0, at[0]}; }

// A run's 2 bytes, or a literal's 1 and the negation of its size.
static inline PacketHead next_run_head(const PacketHead& head) {
#if defined(__x86_64__)
    PacketHead run = read_run_head(head.at + 2);
    PacketHead literal = read_run_head(head.at + 0x101 - head.size);
    return {choose_by_high(head.size, literal.at, run.at), 0, choose_by_high(head.size, literal.size, run.size)};
#else
    return read_run_head(head.at + (head.size & 0x80 ? 0x101 - head.size : 2));
#endif
}

// Where a packet's repeated byte goes: at for a run (mask all ones), spare for a literal.
static inline size_t run_offset(size_t at, size_t spare, size_t run_mask) { return spare + ((at - spare) & run_mask); }
#endif

// Runs and literals of both chunk kinds are at most 128 bytes; a packet's blocks read and store
// at most that many bytes from its start.
constexpr size_t longest_packet = 128;

#if defined(__SSE2__)
// n bytes (at most 128) of a packet at scratch + at: the literal bytes at data, then data[0]
// repeated at scratch + repeat_at.
static inline void store_packet_blocks(uint8_t* scratch, size_t at, size_t repeat_at, const uint8_t* data, size_t n) {
    __m128i head = load_block(data);
    __m128i repeated = first_byte_repeated(head);
    uint8_t* out = scratch + at;
    uint8_t* repeat_out = scratch + repeat_at;
    store_block(out, head);
    store_block(out + block_bytes, load_block(data + block_bytes));
    store_block(repeat_out, repeated);
    store_block(repeat_out + block_bytes, repeated);
    for (size_t i = 2 * block_bytes; i < n; i += block_bytes) {
        store_block(out + i, load_block(data + i));
        store_block(repeat_out + i, repeated);
    }
}
#endif

// n bytes, at least 16, as 16-byte blocks; the last block ends at n.
static void copy_blocks(uint8_t* destination, const uint8_t* source, size_t n) {
#if defined(__SSE2__)
    size_t i = 0;
    for (; i + block_bytes < n; i += block_bytes) store_block(destination + i, load_block(source + i));
    store_block(destination + n - block_bytes, load_block(source + n - block_bytes));
#else
    std::memcpy(destination, source, n);
#endif
}

// Where the block path stops reading: it reads at most this many bytes from a packet's start.
static const uint8_t* blocks_end(const uint8_t* payload, const uint8_t* end, std::ptrdiff_t read_ahead) {
    return end - std::min(end - payload, read_ahead);
}

void decode_color_chunk(const uint8_t* payload, const uint8_t* end, ColorMap* color_map) {
    if (end - payload < 2) return;
    int packets = read_u16(payload);
    const uint8_t* p = payload + 2;
    int index = 0;
    for (; packets > 0 && end - p >= 2 && index < 256; --packets) {
        index += p[0];
        int count = p[1] == 0 ? 256 : p[1];
        p += 2;
        int present = int(std::min<std::ptrdiff_t>(count, (end - p) / 3));
        int kept = std::clamp(256 - index, 0, present);
        if (kept > 0) std::memcpy(color_map->rgb + 3 * index, p, size_t(3 * kept));
        if (present < count) return;
        p += 3 * count;
        index += count;
    }
}

// A line of FLI_LC is built in a scratch row: each packet's blocks, and then two blocks of the
// picture's own bytes just past it, so that the bytes past a short packet are what the picture
// had there. Every block read from the picture lies past the packets stored so far, so no read
// waits on a store. The scratch bytes [first, covered) are the row's new bytes; a skip past
// covered first copies them to the picture. Packets that would reach past the scratch row take
// the exact path, straight into the picture.
constexpr size_t delta_scratch_bytes = screen_width + 4 * block_bytes;
constexpr std::ptrdiff_t delta_read_ahead = std::max<std::ptrdiff_t>(2 + longest_packet, head_read_ahead);

struct DeltaLine {
    uint8_t* row;    // the row in the picture
    size_t room;     // picture bytes from the row start on
    uint8_t* scratch;  // delta_scratch_bytes, then longest_packet spare
    size_t reach;    // the scratch bytes the block path may store: at most room
    const uint8_t* blocks_end;
};

static void flush_delta_scratch(const DeltaLine& line, size_t first, size_t covered) {
    if (covered > first) copy_blocks(line.row + first, line.scratch + first, covered - first);
}

// One packet by the exact path, straight into the row (room bytes of picture from its start on).
// False when the payload ran out.
static bool put_delta_packet(const uint8_t*& p, const uint8_t* end, uint8_t* row, size_t room, size_t& position) {
    if (end - p < 2) return false;
    position += p[0];
    int size = int8_t(p[1]);
    p += 2;
    if (size >= 0) {
        size_t n = std::min(size_t(size), size_t(end - p));
        put_literal(row, room, position, p, n);
        if (n < size_t(size)) return false;
        p += n;
        position += n;
    } else {
        if (p >= end) return false;
        put_run(row, room, position, *p++, size_t(-size));
        position += size_t(-size);
    }
    return true;
}

// One line of FLI_LC: skip, then a literal (size >= 0) or a run (size < 0). False when the
// payload ran out.
static bool decode_delta_packets(const uint8_t*& p, const uint8_t* end, const DeltaLine& line, int packets) {
    size_t position = 0, first = 0, covered = 0;
    while (packets > 0) {
#if defined(__SSE2__)
        if (p < line.blocks_end) {
            PacketHead head = read_delta_head(p);
            for (;;) {
                size_t at = position + head.skip;
                size_t run = opaque(high_mask(head.size));
                size_t n = packet_length(head.size, run);
                if (at + n + 2 * block_bytes > line.reach) break;
                if (at > covered) {
                    flush_delta_scratch(line, first, covered);
                    first = at;
                }
                store_packet_blocks(line.scratch, at, run_offset(at, delta_scratch_bytes, run), head.at + 2, n);
                store_block(line.scratch + at + n, load_block(line.row + at + n));
                store_block(line.scratch + at + n + block_bytes, load_block(line.row + at + n + block_bytes));
                covered = at + n + 2 * block_bytes;
                position = at + n;
                head = next_delta_head(head);
                if (--packets == 0 || head.at >= line.blocks_end) break;
            }
            p = head.at;
            if (packets == 0 || p >= line.blocks_end) continue;
        }
#endif
        flush_delta_scratch(line, first, covered);
        if (!put_delta_packet(p, end, line.row, line.room, position)) return false;
        first = covered = position;
        --packets;
    }
    flush_delta_scratch(line, first, covered);
    return true;
}

static void decode_line_delta_blocks(const uint8_t* payload, const uint8_t* end, uint8_t* pixels) {
    if (end - payload < 4) return;
    size_t row = size_t(read_u16(payload)) * screen_width;
    int lines = read_u16(payload + 2);
    const uint8_t* p = payload + 4;
    const uint8_t* fast_end = blocks_end(p, end, delta_read_ahead);
    alignas(16) uint8_t scratch[delta_scratch_bytes + longest_packet];
    for (; lines > 0 && row < picture_bytes; --lines, row += screen_width) {
        if (p >= end) return;
        int packets = *p++;
        if (packets == 0) continue;
        size_t room = picture_bytes - row;
        DeltaLine line{pixels + row, room, scratch, std::min(delta_scratch_bytes, room), fast_end};
        if (!decode_delta_packets(p, end, line, packets)) return;
    }
}

// A line of FLI_BRUN is built in a scratch line of every byte its packets can cover (255
// packets of 128), then copied to the picture. Every packet starts where the one before it
// ended, so the blocks past a packet are overwritten by the packets after it, and what lies
// past the line's last packet is never copied.
constexpr size_t longest_run_line = 255 * longest_packet;
constexpr size_t run_line_bytes = longest_run_line + 2 * block_bytes;
constexpr std::ptrdiff_t run_read_ahead = std::max<std::ptrdiff_t>(1 + longest_packet, head_read_ahead);

// One FLI_BRUN packet by the exact path, into room bytes from line on: a run (size >= 0) or a
// literal (size < 0); the signs run the other way from FLI_LC. False when the payload ran out.
static bool put_run_packet(const uint8_t*& p, const uint8_t* end, uint8_t* line, size_t room, size_t& position) {
    if (p >= end) return false;
    int size = int8_t(*p++);
    if (size >= 0) {
        if (p >= end) return false;
        put_run(line, room, position, *p++, size_t(size));
        position += size_t(size);
    } else {
        size_t n = std::min(size_t(-size), size_t(end - p));
        put_literal(line, room, position, p, n);
        position += n;
        if (n < size_t(-size)) return false;
        p += n;
    }
    return true;
}

// One line of FLI_BRUN. False when the payload ran out.
static bool decode_run_packets(const uint8_t*& p, const uint8_t* end, const uint8_t* fast_end, uint8_t* line,
                               int packets, size_t& covered) {
    covered = 0;
    while (packets > 0) {
#if defined(__SSE2__)
        if (p < fast_end) {
            PacketHead head = read_run_head(p);
            for (;;) {
                size_t literal = opaque(high_mask(head.size));
                size_t n = packet_length(head.size, literal);
                store_packet_blocks(line, covered, run_offset(covered, run_line_bytes, ~literal), head.at + 1, n);
                covered += n;
                head = next_run_head(head);
                if (--packets == 0 || head.at >= fast_end) break;
            }
            p = head.at;
            continue;
        }
#endif
        if (!put_run_packet(p, end, line, run_line_bytes, covered)) return false;
        --packets;
    }
    return true;
}

static void decode_byte_run_blocks(const uint8_t* payload, const uint8_t* end, uint8_t* pixels, uint16_t lines) {
    const uint8_t* p = payload;
    const uint8_t* fast_end = blocks_end(payload, end, run_read_ahead);
    alignas(16) uint8_t line[run_line_bytes + longest_packet];
    size_t row = 0;
    for (int y = 0; y < lines && row < picture_bytes; ++y, row += screen_width) {
        if (p >= end) return;
        int packets = *p++;
        size_t covered = 0;
        bool complete = decode_run_packets(p, end, fast_end, line, packets, covered);
        if (covered >= block_bytes && covered <= picture_bytes - row)
            copy_blocks(pixels + row, line, covered);
        else
            put_literal(pixels, picture_bytes, row, line, covered);
        if (!complete) return;
    }
}

// Where the processor has byte-masked stores (x86-64 with AVX-512BW and VL), a packet goes
// straight into the picture, its own bytes and no others: 32-byte pieces, each stored under a
// mask of the bytes the packet covers, holding its literal bytes or, chosen by a second mask, its
// first byte repeated. Nothing is built in a scratch row and copied, and nothing reads the
// picture, so no load waits on a store still on its way to the cache; what is left is the walk
// from one packet to the next. A packet's pieces read masked_read_ahead bytes from its start at
// most; the payload's last bytes are copied into a buffer with that much room after them and
// decoded there.
#if defined(__x86_64__)
#define MASKED_STORES __attribute__((target("avx512f,avx512bw,avx512vl,bmi2")))

constexpr size_t masked_piece_bytes = 32;
constexpr std::ptrdiff_t masked_read_ahead = 2 + longest_packet;

static bool processor_has_masked_stores() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2");
}

static const bool masked_stores_available = processor_has_masked_stores();
static bool masked_stores_chosen = masked_stores_available;

// The payload being decoded: packets starting before in_place_end are read where they are; from
// there on, from the copy of the payload's last bytes in tail.
struct MaskedPayload {
    const uint8_t* p;
    const uint8_t* end;
    const uint8_t* in_place_end;
    uint8_t* tail;  // masked_read_ahead, then masked_read_ahead of room
};

static MaskedPayload masked_payload(const uint8_t* p, const uint8_t* end, uint8_t* tail) {
    return {p, end, end - std::min(end - p, masked_read_ahead), tail};
}

static void move_to_tail(MaskedPayload& in) {
    size_t left = size_t(in.end - in.p);
    std::memcpy(in.tail, in.p, left);
    std::memset(in.tail + left, 0, size_t(masked_read_ahead));
    in.p = in.tail;
    in.end = in.in_place_end = in.tail + left;
}

MASKED_STORES static inline __m256i load_piece(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// n bytes (at most 64) of two pieces at out.
MASKED_STORES static inline void store_masked(uint8_t* out, size_t n, __m256i first, __m256i second) {
    uint64_t covered = _bzhi_u64(~uint64_t(0), unsigned(n));
    _mm256_mask_storeu_epi8(out, __mmask32(covered), first);
    _mm256_mask_storeu_epi8(out + masked_piece_bytes, __mmask32(covered >> 32), second);
}

// A packet of n bytes at position of room bytes of picture: its literal bytes from data, or for
// a run (repeat all ones) data[0] repeated. Only what lies inside the room is stored.
MASKED_STORES static inline void store_packet_masked(uint8_t* area, size_t room, size_t position, size_t n,
                                                     const uint8_t* data, size_t repeat) {
    __mmask32 repeated_bytes = __mmask32(repeat);
    __m256i first = load_piece(data);
    __m256i repeated = _mm256_broadcastb_epi8(_mm256_castsi256_si128(first));
    if (position + n <= room && n <= 2 * masked_piece_bytes) [[likely]] {
        store_masked(area + position, n, _mm256_mask_blend_epi8(repeated_bytes, first, repeated),
                     _mm256_mask_blend_epi8(repeated_bytes, load_piece(data + masked_piece_bytes), repeated));
        return;
    }
    size_t kept = position < room ? std::min(n, room - position) : 0;
    for (size_t i = 0; i < kept; i += 2 * masked_piece_bytes)
        store_masked(area + position + i, kept - i,
                     _mm256_mask_blend_epi8(repeated_bytes, load_piece(data + i), repeated),
                     _mm256_mask_blend_epi8(repeated_bytes, load_piece(data + i + masked_piece_bytes), repeated));
}

// The packet an exact path took, and where it left the walk; p null when the payload ran out.
struct ExactPacket {
    const uint8_t* p;
    size_t position;
};

// Through a call, so that the walk's own p and position never have their addresses taken and
// stay in registers.
[[gnu::noinline]] static ExactPacket exact_delta_packet(const uint8_t* p, const uint8_t* end, uint8_t* row,
                                                      size_t room, size_t position) {
    bool complete = put_delta_packet(p, end, row, room, position);
    return {complete ? p : nullptr, position};
}

[[gnu::noinline]] static ExactPacket exact_run_packet(const uint8_t* p, const uint8_t* end, uint8_t* row,
                                                    size_t room, size_t position) {
    bool complete = put_run_packet(p, end, row, room, position);
    return {complete ? p : nullptr, position};
}

// A packet as the masked walk stores it: skip bytes on from the last, then n bytes from data
// (repeat all ones: data[0] repeated), the next packet at next.
struct MaskedPacket {
    const uint8_t* next;
    size_t skip, n;
    const uint8_t* data;
    size_t repeat;
};

// FLI_LC: a skip, then a size, its high bit set for a run of one byte, else that many literal
// bytes.
MASKED_STORES static inline MaskedPacket delta_packet_at(const uint8_t* p) {
    size_t size = p[1];
    size_t run = high_mask(size);
    return {choose_by_high(size, p + 3, p + 2 + size), p[0], packet_length(size, run), p + 2, run};
}

// FLI_BRUN: a size, its high bit set for that many literal bytes, else a run of one byte.
MASKED_STORES static inline MaskedPacket run_packet_at(const uint8_t* p) {
    size_t size = p[0];
    size_t literal = high_mask(size);
    return {choose_by_high(size, p + 0x101 - size, p + 2), 0, packet_length(size, literal), p + 1, ~literal};
}

using ExactPath = ExactPacket (*)(const uint8_t* p, const uint8_t* end, uint8_t* row, size_t room, size_t position);

// One line of packets, from row on into the room bytes of picture left. A packet the payload's
// end cuts short takes the exact path. False when the payload ran out.
template <MaskedPacket (*packet_at)(const uint8_t*), ExactPath exact_packet>
MASKED_STORES static bool decode_packets_masked(MaskedPayload& in, uint8_t* row, size_t room, int packets) {
    const uint8_t* p = in.p;
    size_t position = 0;
    while (packets > 0) {
        const uint8_t* end = in.end;
        const uint8_t* in_place_end = in.in_place_end;
        for (; packets > 0 && p < in_place_end; --packets) {
            MaskedPacket packet = packet_at(p);
            if (packet.next > end) break;
            size_t at = position + packet.skip;
            store_packet_masked(row, room, at, packet.n, packet.data, packet.repeat);
            position = at + packet.n;
            p = packet.next;
        }
        if (packets == 0) break;
        if (p >= in_place_end && in_place_end != end) {
            in.p = p;
            move_to_tail(in);
            p = in.p;
            continue;
        }
        ExactPacket exact = exact_packet(p, end, row, room, position);
        if (!exact.p) return false;
        p = exact.p;
        position = exact.position;
        --packets;
    }
    in.p = p;
    return true;
}

MASKED_STORES static void decode_line_delta_masked(const uint8_t* payload, const uint8_t* end, uint8_t* pixels) {
    if (end - payload < 4) return;
    size_t row = size_t(read_u16(payload)) * screen_width;
    int lines = read_u16(payload + 2);
    uint8_t tail[2 * masked_read_ahead];
    MaskedPayload in = masked_payload(payload + 4, end, tail);
    for (; lines > 0 && row < picture_bytes; --lines, row += screen_width) {
        if (in.p >= in.end) return;
        int packets = *in.p++;
        if (!decode_packets_masked<delta_packet_at, exact_delta_packet>(in, pixels + row, picture_bytes - row, packets))
            return;
    }
}

MASKED_STORES static void decode_byte_run_masked(const uint8_t* payload, const uint8_t* end, uint8_t* pixels,
                                                 uint16_t lines) {
    uint8_t tail[2 * masked_read_ahead];
    MaskedPayload in = masked_payload(payload, end, tail);
    size_t row = 0;
    for (int y = 0; y < lines && row < picture_bytes; ++y, row += screen_width) {
        if (in.p >= in.end) return;
        int packets = *in.p++;
        if (!decode_packets_masked<run_packet_at, exact_run_packet>(in, pixels + row, picture_bytes - row, packets))
            return;
    }
}
#else
constexpr bool masked_stores_available = false;
#endif

bool decoders_masked_stores_available() { return masked_stores_available; }

void decoders_use_masked_stores(bool wanted) {
#if defined(__x86_64__)
    masked_stores_chosen = wanted && masked_stores_available;
#else
    (void)wanted;
#endif
}

void decode_line_delta(const uint8_t* payload, const uint8_t* end, uint8_t* pixels) {
#if defined(__x86_64__)
    if (masked_stores_chosen) return decode_line_delta_masked(payload, end, pixels);
#endif
    decode_line_delta_blocks(payload, end, pixels);
}

void decode_byte_run(const uint8_t* payload, const uint8_t* end, uint8_t* pixels, uint16_t lines) {
#if defined(__x86_64__)
    if (masked_stores_chosen) return decode_byte_run_masked(payload, end, pixels, lines);
#endif
    decode_byte_run_blocks(payload, end, pixels, lines);
}

void decode_copy_chunk(const uint8_t* payload, const uint8_t* end, uint8_t* pixels) {
    std::ptrdiff_t words = std::min<std::ptrdiff_t>(picture_bytes / 2, (end - payload) / 2);
    if (words > 0) copy_words(payload, pixels, uint16_t(words));
}

void clear_pixels(const ScreenBuffer* screen) {
    uint32_t count = uint32_t(screen->bytes_per_row) * screen->height;
    clear_bytes(screen->pixels, int32_t(count));
}

void clear_bytes(uint8_t* destination, int32_t count) {
    int32_t words = count / 2;
    Address address = far_address(destination);
    while (words > 0) {
        uint16_t piece = uint16_t(std::min<int32_t>(words, largest_clear_piece_words));
        fill_words(0, far_pointer(address), piece);
        address = normalize_pointer({address.segment, uint16_t(address.offset + 2 * piece)});
        words -= piece;
    }
}

void fill_words(uint16_t value, uint8_t* destination, uint16_t count) {
    if (uint8_t(value) == uint8_t(value >> 8)) {
        std::memset(destination, uint8_t(value), size_t(count) * 2);
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        destination[2 * i] = uint8_t(value);
        destination[2 * i + 1] = uint8_t(value >> 8);
    }
}

void copy_words(const uint8_t* source, uint8_t* destination, uint16_t count) {
    std::memcpy(destination, source, size_t(count) * 2);
}
