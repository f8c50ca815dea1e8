// The chunk decoders: a table of payloads and what they must change, out-of-bounds payloads
// included, and round trips through the FLI writer; FLI_LC and FLI_BRUN with each way of storing
// packets this processor has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "fli/decoders.h"
#include "fli/frame_reader.h"
#include "fli/records.h"
#include "machine/heap.h"
#include "machine/memory.h"
#include "pc/far_pointer.h"
#include "player/screen.h"
#include "tests/support/test_machine.h"
#include "tools/content.h"

namespace {

// Every canvas byte starts at this value, and expected spans are laid over it.
constexpr uint8_t background = 0xEE;
constexpr uint8_t guard_byte = 0xAB;
// Guard areas are filled on both sides of each canvas. A changed guard byte means a write outside
// the picture or the colour map.
constexpr size_t guard_bytes = 64;

enum class Decoder { color, line_delta, byte_run, copy };

// Bytes that must differ from the background after decoding: count bytes of value from offset
// (of the picture, or of the colour map's 768 bytes); value -1 means "the payload's bytes from
// payload_offset on".
struct Span {
    size_t offset;
    size_t count;
    int value;
    size_t payload_offset = 0;
};

// A table row holds the payload for one decoder and every span it must change. Every byte outside
// those spans must keep the background value.
struct DecoderCase {
    const char* name;
    Decoder decoder;
    Bytes payload;
    std::vector<Span> changed;
};

// Little-endian, as FLI stores its 16-bit fields: u16(0x1234) gives {0x34, 0x12}.
Bytes u16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
// Parts are joined in order: cat({u16(1), {0, 0}}) gives {1, 0, 0, 0}.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) append(out, part);
    return out;
}
Bytes repeat(size_t n, uint8_t v) { return Bytes(n, v); }
// Values wrap past 255, so counting(768, 0) holds 0 to 255 three times over.
Bytes counting(size_t n, uint8_t from = 1) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(from + i);
    return out;
}
// 200 lines of one packet each: a run of 3 of the line's number.
Bytes two_hundred_short_lines() {
    Bytes out;
    // Each line holds a packet count of 1, then size 3, which FLI_BRUN takes as a run, then the
    // value y.
    for (int y = 0; y < 200; ++y) append(out, {1, 3, uint8_t(y)});
    return out;
}

std::vector<Span> two_hundred_short_lines_changed() {
    std::vector<Span> spans;
    for (int y = 1; y < 200; ++y) spans.push_back({size_t(y) * 320, 3, y});
    spans.push_back({0, 3, 0});
    return spans;
}

const DecoderCase decoder_cases[] = {
    {"color: one packet of count 0 sets all 256 entries", Decoder::color,
     cat({u16(1), {0, 0}, counting(768, 0)}), {{0, 768, -1, 4}}},
    {"color: skips count from the entry after the last one set", Decoder::color,
     cat({u16(2), {2, 1, 10, 11, 12}, {3, 2, 20, 21, 22, 23, 24, 25}}), {{6, 3, -1, 4}, {18, 6, -1, 9}}},
    {"color: a packet count of 0 changes nothing", Decoder::color, cat({u16(0), {0, 0}, counting(768)}), {}},
    {"color: entries past 255 are dropped", Decoder::color, cat({u16(1), {250, 10}, counting(30)}),
     {{750, 18, -1, 4}}},
    {"color: a skip past 255 drops the packet", Decoder::color, cat({u16(2), {255, 1, 1, 2, 3}, {1, 1, 4, 5, 6}}),
     {{765, 3, -1, 4}}},
    {"color: a payload cut short sets only whole entries", Decoder::color, cat({u16(1), {0, 3}, {7, 8, 9, 10}}),
     {{0, 3, -1, 4}}},
    {"color: a payload without its packet count changes nothing", Decoder::color, {1}, {}},

    {"lc: first line 199 changes only the bottom row", Decoder::line_delta,
     cat({u16(199), u16(1), {1, 5, 3, 7, 8, 9}}), {{199 * 320 + 5, 3, -1, 7}}},
    {"lc: a line of 0 packets is left and the next starts 320 on", Decoder::line_delta,
     cat({u16(10), u16(2), {0}, {1, 0, 2, 4, 4}}), {{11 * 320, 2, 4}}},
    {"lc: size 0 copies nothing and the next byte is a skip", Decoder::line_delta,
     cat({u16(0), u16(1), {2, 3, 0, 4, 1, 9}}), {{7, 1, 9}}},
    {"lc: size 0x80 stores 128 copies", Decoder::line_delta, cat({u16(0), u16(1), {1, 0, 0x80, 6}}), {{0, 128, 6}}},
    {"lc: size 0xFF stores 1 copy", Decoder::line_delta, cat({u16(0), u16(1), {1, 0, 0xFF, 6}}), {{0, 1, 6}}},
    {"lc: a skip of 255 is unsigned", Decoder::line_delta, cat({u16(0), u16(1), {1, 255, 1, 5}}), {{255, 1, 5}}},
    {"lc: skips add up along the line", Decoder::line_delta,
     cat({u16(3), u16(1), {2, 250, 1, 5, 250, 1, 6}}), {{3 * 320 + 250, 1, 5}, {3 * 320 + 501, 1, 6}}},
    {"lc: a line count of 0 means no lines", Decoder::line_delta, cat({u16(0), u16(0), {1, 0, 1, 5}}), {}},
    {"lc: a first line beyond 199 writes nothing", Decoder::line_delta, cat({u16(200), u16(1), {1, 0, 1, 5}}), {}},
    {"lc: packets past the last row are cut at the picture's end", Decoder::line_delta,
     cat({u16(199), u16(1), {2, 250, 0x9C, 7}, {0, 100}, counting(100)}),
     {{63'930, 70, 7}}},
    {"lc: more lines than the picture stop at its end", Decoder::line_delta,
     cat({u16(198), u16(5), {1, 0, 0xFE, 1}, {1, 0, 0xFE, 2}, {1, 0, 0xFE, 3}}),
     {{198 * 320, 2, 1}, {199 * 320, 2, 2}}},
    {"lc: a literal cut short copies what the payload holds", Decoder::line_delta,
     cat({u16(0), u16(1), {1, 0, 10, 1, 2, 3, 4}}), {{0, 4, -1, 7}}},
    {"lc: a run without its value byte writes nothing", Decoder::line_delta, cat({u16(0), u16(1), {1, 0, 0xFE}}), {}},
    {"lc: a payload of three bytes writes nothing", Decoder::line_delta, {0, 0, 1}, {}},

    {"brun: every one of 200 lines starts with its own packet count", Decoder::byte_run, two_hundred_short_lines(),
     two_hundred_short_lines_changed()},
    {"brun: size 0 stores nothing but takes its value byte", Decoder::byte_run, {2, 0, 9, 2, 5}, {{0, 2, 5}}},
    {"brun: size 0x80 copies 128 bytes", Decoder::byte_run, cat({{1, 0x80}, counting(128)}), {{0, 128, -1, 2}}},
    {"brun: a line past 320 pixels runs on and the next line starts at 320", Decoder::byte_run,
     cat({{3, 127, 1, 127, 2, 127, 3}, {1, 2, 4}}), {{0, 127, 1}, {127, 127, 2}, {254, 66, 3}, {320, 2, 4}, {322, 59, 3}}},
    {"brun: a line of 0 packets is left as it was", Decoder::byte_run, {0, 1, 3, 8}, {{320, 3, 8}}},
    {"brun: a literal cut short copies what the payload holds", Decoder::byte_run, {1, 0xF6, 1, 2, 3},
     {{0, 3, -1, 2}}},
    {"brun: an empty payload writes nothing", Decoder::byte_run, {}, {}},

    {"copy: 64,000 bytes, the rest ignored", Decoder::copy, cat({counting(64'000), repeat(10, 0xCC)}),
     {{0, 64'000, -1, 0}}},
    {"copy: a short payload copies its whole words", Decoder::copy, counting(5), {{0, 4, -1, 0}}},
};

// FLI_LC and FLI_BRUN store packets with byte-masked stores where the processor has them, or as
// 16-byte blocks; every case of those two runs both ways.
enum class Stores { blocks, masked };

// Names the store method in test names and failure messages.
const char* stores_name(Stores stores) { return stores == Stores::masked ? "masked" : "blocks"; }

// Chooses the stores for a scope; a test that asks for masked stores where the processor has
// none is skipped by its caller.
struct UsingStores {
    // Switches the store method of every decoder for the life of this object. The destructor turns
    // masked stores back on, whichever method was chosen.
    explicit UsingStores(Stores stores) { decoders_use_masked_stores(stores == Stores::masked); }
    ~UsingStores() { decoders_use_masked_stores(true); }
};

// Blocks are always listed, and masked stores only when this processor has them.
std::vector<Stores> stores_here() {
    if (decoders_masked_stores_available()) return {Stores::blocks, Stores::masked};
    return {Stores::blocks};
}

struct DecoderRun {
    const DecoderCase* c;
    Stores stores;
};

// Colour and copy cases run once. FLI_LC and FLI_BRUN cases run twice, once for each store method,
// whether the processor has masked stores or not.
std::vector<DecoderRun> decoder_runs() {
    std::vector<DecoderRun> runs;
    for (const DecoderCase& c : decoder_cases) {
        runs.push_back({&c, Stores::blocks});
        if (c.decoder == Decoder::line_delta || c.decoder == Decoder::byte_run) runs.push_back({&c, Stores::masked});
    }
    return runs;
}

// Lets gtest print a run as its store method and case name rather than as raw bytes.
void PrintTo(const DecoderRun& run, std::ostream* out) {
    *out << stores_name(run.stores) << " stores, " << run.c->name;
}

class DecoderTableTest : public testing::TestWithParam<DecoderRun> {};

// A background with guard bytes on both sides: any write outside is seen.
struct Canvas {
    Bytes bytes;
    size_t size;
    // Holds n bytes of background between guard_bytes of guard on each side. For example,
    // Canvas(768) holds 896 bytes.
    explicit Canvas(size_t n) : bytes(n + 2 * guard_bytes, guard_byte), size(n) {
        std::memset(data(), background, n);
    }
    // Points at the first picture byte, past the leading guard.
    uint8_t* data() { return bytes.data() + guard_bytes; }
};

TEST_P(DecoderTableTest, ChangesExactlyWhatItsPayloadSays) {
    const DecoderCase& c = *GetParam().c;
    // Masked runs are listed on every processor, so a processor without masked stores skips them
    // here.
    if (GetParam().stores == Stores::masked && !decoders_masked_stores_available())
        GTEST_SKIP() << "this processor has no byte-masked stores";
    UsingStores stores(GetParam().stores);
    // An exact-size copy: the sanitizer build sees a read past the payload's end.
    auto payload = std::make_unique<uint8_t[]>(c.payload.size() + 1);
    // The copy is skipped for an empty payload, whose data() may be null.
    if (!c.payload.empty()) std::memcpy(payload.get(), c.payload.data(), c.payload.size());
    const uint8_t* end = payload.get() + c.payload.size();

    // The colour map is 768 bytes and the picture 320 by 200.
    Canvas canvas(c.decoder == Decoder::color ? 768 : 64'000);
    switch (c.decoder) {
        case Decoder::color: decode_color_chunk(payload.get(), end, reinterpret_cast<ColorMap*>(canvas.data())); break;
        case Decoder::line_delta: decode_line_delta(payload.get(), end, canvas.data()); break;
        case Decoder::byte_run: decode_byte_run(payload.get(), end, canvas.data(), 200); break;
        case Decoder::copy: decode_copy_chunk(payload.get(), end, canvas.data()); break;
    }

    // The expected bytes are built the same way as the canvas, then every span is laid over them.
    // A span whose value is -1 copies payload bytes, starting at its payload_offset.
    Bytes expected(canvas.bytes.size(), guard_byte);
    std::memset(expected.data() + guard_bytes, background, canvas.size);
    for (const Span& span : c.changed)
        for (size_t i = 0; i < span.count; ++i)
            expected[guard_bytes + span.offset + i] =
                span.value >= 0 ? uint8_t(span.value) : c.payload[span.payload_offset + i];
    for (size_t i = 0; i < expected.size(); ++i) {
        // The reported index counts from the picture's first byte, so guard bytes show as negative
        // or at size and beyond.
        ASSERT_EQ(canvas.bytes[i], expected[i]) << c.name << ": byte " << ptrdiff_t(i) - ptrdiff_t(guard_bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Decoders, DecoderTableTest, testing::ValuesIn(decoder_runs()),
                         [](const testing::TestParamInfo<DecoderRun>& test) {
                             // gtest names take only letters, digits and underscores, so every
                             // other character becomes '_'. The index prefix keeps names unique
                             // after the cut to 60 characters.
                             std::string name = test.param.c->name;
                             for (char& ch : name)
                                 if (!isalnum(uint8_t(ch))) ch = '_';
                             return std::to_string(test.index) + "_" + stores_name(test.param.stores) + "_" +
                                    name.substr(0, 60);
                         });

// The grammar taken byte by byte, clipped to the picture: what the block decoders must match on
// any payload.
struct ByteReader {
    const Bytes& bytes;
    size_t at = 0;
    // Returns false at the payload's end, and every reference decoder then stops at once, as a cut
    // payload requires.
    bool take(int& value) {
        if (at >= bytes.size()) return false;
        value = bytes[at++];
        return true;
    }
};

void put_pixel(Bytes& picture, size_t position, int value) {
    // Writes past the picture are dropped; this clipping is what the block decoders must match.
    if (position < picture.size()) picture[position] = uint8_t(value);
}

void reference_line_delta(const Bytes& payload, Bytes& picture) {
    ByteReader in{payload};
    int lo, hi, count_lo, count_hi;
    // The header is the first line and the line count, each little-endian, so a payload under four
    // bytes decodes nothing.
    if (!in.take(lo) || !in.take(hi) || !in.take(count_lo) || !in.take(count_hi)) return;
    size_t row = size_t(lo | hi << 8) * 320;
    // Decoding stops after the line count or at row 64,000, whichever comes first, so a first line
    // past 199 runs no lines.
    for (int lines = count_lo | count_hi << 8; lines > 0 && row < 64'000; --lines, row += 320) {
        int packets, skip, size, value;
        if (!in.take(packets)) return;
        size_t position = row;
        for (; packets > 0; --packets) {
            if (!in.take(skip) || !in.take(size)) return;
            // Skips are unsigned and accumulate along the line, with clipping only at the write.
            position += size_t(skip);
            // In FLI_LC a positive signed size is a literal of that many bytes, and a negative
            // size is a run of one value. 0xFE is -2 and gives two copies, 0x80 gives 128 copies,
            // and 0 copies nothing.
            for (int n = int8_t(size); n > 0; --n, ++position) {
                if (!in.take(value)) return;
                put_pixel(picture, position, value);
            }
            if (int8_t(size) < 0) {
                if (!in.take(value)) return;
                for (int n = -int8_t(size); n > 0; --n) put_pixel(picture, position++, value);
            }
        }
    }
}

void reference_byte_run(const Bytes& payload, Bytes& picture) {
    ByteReader in{payload};
    // Exactly 200 lines are decoded, each starting at a multiple of 320 whatever the line before
    // it wrote.
    for (size_t row = 0; row < 64'000; row += 320) {
        int packets, size, value;
        if (!in.take(packets)) return;
        size_t position = row;
        for (; packets > 0; --packets) {
            if (!in.take(size)) return;
            // FLI_BRUN takes the sign the other way round: a negative size is a literal of -size
            // bytes and a positive size is a run. Size 0 is a run of nothing that still takes its
            // value byte.
            for (int n = -int8_t(size); n > 0; --n) {
                if (!in.take(value)) return;
                put_pixel(picture, position++, value);
            }
            if (int8_t(size) >= 0) {
                if (!in.take(value)) return;
                for (int n = int8_t(size); n > 0; --n) put_pixel(picture, position++, value);
            }
        }
    }
}

// Payloads of every shape: mostly short packets as busy pictures have them, some long ones,
// big skips, lines past 320 pixels, and a cut at a random place.
Bytes random_packet_stream(std::mt19937& random, bool line_delta) {
    Bytes out;
    // The first line is 0 to 209 and the line count 0 to 219, so some payloads start past 199 and
    // some run past the last row.
    if (line_delta) append(out, {uint8_t(random() % 210), 0, uint8_t(random() % 220), 0});
    for (int line = 0; line < 200; ++line) {
        // One line in eight gets up to 255 packets, which pushes lines past 320 pixels.
        int packets = random() % 8 == 0 ? int(random() % 256) : int(random() % 40);
        out.push_back(uint8_t(packets));
        for (int p = 0; p < packets; ++p) {
            // Skips are mostly 0 to 5, and a quarter of them may be any byte.
            if (line_delta) out.push_back(uint8_t(random() % 4 == 0 ? random() : random() % 6));
            // Sizes are mostly -20 to 20, and one in six may be anything from -128 to 127.
            int size = random() % 6 == 0 ? int(random() % 256) - 128 : int(random() % 41) - 20;
            out.push_back(uint8_t(size));
            // The literal test follows each format's sign rule: a literal carries abs(size) data
            // bytes and a run carries one.
            bool literal = line_delta ? size >= 0 : size < 0;
            int bytes = literal ? std::abs(size) : 1;
            for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(random()));
        }
    }
    // Half the payloads are cut at a random length, which may be 0 or fall mid-packet.
    if (random() % 2) out.resize(random() % (out.size() + 1));
    return out;
}

void match_the_grammar_on_random_payloads(Stores stores) {
    // A fixed seed makes every run of the test draw the same 400 rounds.
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        // Even rounds test FLI_LC and odd rounds FLI_BRUN, 200 of each.
        bool line_delta = round % 2 == 0;
        Bytes payload = random_packet_stream(random, line_delta);
        Bytes start(64'000);
        // A random starting picture makes most wrong writes visible. Only a write of the byte
        // already there goes unseen.
        for (uint8_t& v : start) v = uint8_t(random());
        Bytes expected = start;
        line_delta ? reference_line_delta(payload, expected) : reference_byte_run(payload, expected);
        Canvas canvas(64'000);
        std::memcpy(canvas.data(), start.data(), 64'000);
        auto exact = std::make_unique<uint8_t[]>(payload.size() + 1);
        if (!payload.empty()) std::memcpy(exact.get(), payload.data(), payload.size());
        if (line_delta)
            decode_line_delta(exact.get(), exact.get() + payload.size(), canvas.data());
        else
            decode_byte_run(exact.get(), exact.get() + payload.size(), canvas.data(), 200);
        // The picture must equal the reference result, and both guard areas must still hold only
        // guard bytes.
        ASSERT_TRUE(Bytes(canvas.data(), canvas.data() + 64'000) == expected)
            << stores_name(stores) << " stores, round " << round;
        ASSERT_TRUE(std::all_of(canvas.bytes.begin(), canvas.bytes.begin() + guard_bytes,
                                [](uint8_t v) { return v == guard_byte; }));
        ASSERT_TRUE(std::all_of(canvas.bytes.end() - guard_bytes, canvas.bytes.end(),
                                [](uint8_t v) { return v == guard_byte; }));
    }
}

// Runs the whole random comparison once for each store method this processor has.
TEST(DecoderReferenceTest, PacketDecodersMatchTheByteByByteGrammarOnRandomPayloads) {
    for (Stores stores : stores_here()) {
        UsingStores using_stores(stores);
        match_the_grammar_on_random_payloads(stores);
    }
}

// The packet decoders read ahead of the packet they decode, the block path farthest for a packet
// whose size byte would be the longest literal (0xFF: a run of 1 in FLI_LC; 0: an empty run in
// FLI_BRUN), the masked path two pieces of 32 bytes past every packet. Such packets end payloads
// of every length around those reaches; the sanitizer build sees a read past an exact-size
// payload.
void read_nothing_past_the_payload(Stores stores) {
    for (int packets = 20; packets <= 120; ++packets) {
        for (bool line_delta : {true, false}) {
            Bytes payload = line_delta ? cat({u16(5), u16(1), {uint8_t(packets)}}) : Bytes{uint8_t(packets)};
            for (int p = 0; p < packets; ++p)
                append(payload, line_delta ? Bytes{0, 0xFF, uint8_t(p)} : Bytes{0, uint8_t(p)});
            Bytes expected(64'000, background);
            line_delta ? reference_line_delta(payload, expected) : reference_byte_run(payload, expected);
            Bytes canvas(64'000, background);
            // exact holds only the payload's bytes, so a read past exact.data() + exact.size()
            // leaves its allocation.
            Bytes exact = payload;
            if (line_delta)
                decode_line_delta(exact.data(), exact.data() + exact.size(), canvas.data());
            else
                decode_byte_run(exact.data(), exact.data() + exact.size(), canvas.data(), 200);
            // Both paths must give the reference picture for every packet count from 20 to 120.
            ASSERT_TRUE(canvas == expected)
                << stores_name(stores) << " stores, " << (line_delta ? "lc" : "brun") << " of " << packets
                << " packets";
        }
    }
}

TEST(DecoderReferenceTest, PacketDecodersReadNothingPastThePayloadWhereverItEnds) {
    for (Stores stores : stores_here()) {
        UsingStores using_stores(stores);
        read_nothing_past_the_payload(stores);
    }
}

class MachineDecoderTest : public testing::Test {
protected:
    // Each test of this fixture starts from a freshly booted machine, which the_screen and the
    // machine heap rely on.
    void SetUp() override { boot_test_machine(); }
};

TEST_F(MachineDecoderTest, BlackClearsAll64000PixelsAndLeavesTheColorMap) {
    // The fill also covers 16 bytes on each side of the picture, to show that clearing stops at
    // its 64,000 bytes.
    std::memset(the_screen.pixels - 16, 0x55, 64'000 + 32);
    the_screen.color_map->rgb[5] = 33;
    clear_pixels(&the_screen);
    for (int i = 0; i < 64'000; ++i) ASSERT_EQ(the_screen.pixels[i], 0) << i;
    EXPECT_EQ(the_screen.pixels[-1], 0x55);
    EXPECT_EQ(the_screen.pixels[64'000], 0x55);
    // A picture clear must leave the colour map entry as it was.
    EXPECT_EQ(the_screen.color_map->rgb[5], 33);
}

TEST_F(MachineDecoderTest, ClearBytesGoesOnPastASegmentInNormalFormAndLeavesAnOddByte) {
    uint8_t* start = memory_at({0x2000, 0});
    std::memset(start, 0x55, 140'000);
    // 130,001 bytes from 2000:0000 run over a 64 KB segment boundary. Bytes 0 to 129,999 are
    // cleared and the last, odd byte is left.
    clear_bytes(start, 130'001);
    EXPECT_EQ(start[0], 0);
    EXPECT_EQ(start[65'535], 0);
    EXPECT_EQ(start[65'536], 0);
    EXPECT_EQ(start[129'999], 0);
    EXPECT_EQ(start[130'000], 0x55);
}

TEST_F(MachineDecoderTest, FillAndCopyWordsMoveWordsAtAscendingAddresses) {
    uint8_t* p = memory_at({0x3000, 0});
    std::memset(p, 0, 16);
    // Each word is stored low byte first: 0x1234 gives 34 12. A count of 3 covers 6 bytes and
    // leaves the rest.
    fill_words(0x1234, p, 3);
    EXPECT_EQ(Bytes(p, p + 8), (Bytes{0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0, 0}));
    // Two words go from p to p + 8, so bytes 8 to 11 repeat the filled pattern and 12 onward stay
    // 0.
    copy_words(p, p + 8, 2);
    EXPECT_EQ(Bytes(p + 8, p + 14), (Bytes{0x34, 0x12, 0x34, 0x12, 0, 0}));
    // A count of 0 writes nothing, so p[0] keeps its earlier value.
    fill_words(0xFFFF, p, 0);
    EXPECT_EQ(p[0], 0x34);
}

// Decodes every record of a file in memory, as the player would show them.
std::vector<WriterFrame> decode_all_records(const Bytes& file) {
    std::vector<WriterFrame> shown;
    // Records follow the file header. at adds each record's size, so the final check shows the
    // records cover the whole file.
    size_t at = fli_header_bytes;
    // One buffer from the machine heap is reused for every record, so each record must fit within
    // frame_buffer_bytes.
    auto buffer = static_cast<uint8_t*>(heap_allocate(uint16_t(frame_buffer_bytes)));
    for (const Bytes& record : split_records(file)) {
        EXPECT_LT(record.size(), frame_buffer_bytes);
        std::memcpy(buffer, record.data(), record.size());
        decode_frame(&the_screen, buffer, 0);
        // Copies of the pixels and the palette are kept after each record, since the next record
        // changes them in place.
        shown.push_back({Bytes(the_screen.pixels, the_screen.pixels + 64'000),
                         Bytes(color_map.rgb, color_map.rgb + 768)});
        at += record.size();
    }
    EXPECT_EQ(at, file.size());
    return shown;
}

WriterFrame blank_frame() { return {Bytes(64'000, 0), Bytes(768, 0)}; }

std::vector<WriterFrame> structured_frames() {
    std::vector<WriterFrame> frames;
    for (int f = 0; f < 6; ++f) {
        WriterFrame frame = blank_frame();
        // Palette values stay below 64, and every fifth entry also changes with the frame number.
        for (int i = 0; i < 768; ++i) frame.palette[size_t(i)] = uint8_t((i * 7 + f * (i % 5 == 0)) % 64);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                frame.pixels[size_t(y * 320 + x)] = uint8_t((x / 16 + y / 10 + (x > 40 * f && x < 40 * f + 30) * 50));
        frames.push_back(frame);
    }
    frames[3].pixels.assign(64'000, 0);  // an all-black frame
    return frames;
}

std::vector<WriterFrame> random_frames(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<WriterFrame> frames;
    WriterFrame frame = blank_frame();
    for (uint8_t& v : frame.palette) v = uint8_t(random() % 64);
    for (int f = 0; f < 5; ++f) {
        // Density 1 changes every pixel, giving noise. Otherwise about one pixel in density
        // changes: 1 in 10, 30, 70 and 90 for the other frames.
        int density = f == 2 ? 1 : 10 + f * 20;  // frame 3 is noise
        for (uint8_t& v : frame.pixels)
            if (int(random() % density) == 0) v = uint8_t(random() % 8 == 0 ? random() : v + 1);
        for (int i = 0; i < 20; ++i) frame.palette[random() % 768] = uint8_t(random() % 64);
        frames.push_back(frame);
    }
    return frames;
}

void expect_round_trip(const std::vector<WriterFrame>& frames) {
    Bytes file = encode_fli(frames, 5);
    for (Stores stores : stores_here()) {
        UsingStores using_stores(stores);
        std::vector<WriterFrame> shown = decode_all_records(file);
        // There is one more record than frames: the last one returns to frame 1, so i % size
        // compares it with frames[0].
        ASSERT_EQ(shown.size(), frames.size() + 1);
        for (size_t i = 0; i <= frames.size(); ++i) {
            const WriterFrame& want = frames[i % frames.size()];
            EXPECT_TRUE(shown[i].pixels == want.pixels) << stores_name(stores) << " stores, pixels of record " << i;
            EXPECT_TRUE(shown[i].palette == want.palette) << stores_name(stores) << " stores, palette of record " << i;
        }
    }
}

TEST_F(MachineDecoderTest, WriterFilesOfStructuredPicturesDecodeBackAndLoopToFrameOne) {
    expect_round_trip(structured_frames());
}

TEST_F(MachineDecoderTest, WriterFilesOfRandomPicturesDecodeBack) {
    for (unsigned seed : {1u, 2u, 3u}) expect_round_trip(random_frames(seed));
}

// Boots the machine like the other machine tests, and takes a content name as its parameter.
class RealisticContentTest : public MachineDecoderTest, public testing::WithParamInterface<std::string> {};

// Every picture chunk the writer was asked for, as the player decodes it.
TEST_P(RealisticContentTest, DecodesBackToItsPicturesAndLoopsToFrameOne) {
    ContentAnimation animation = content_animation(GetParam());
    Bytes file = content_fli(animation);
    for (Stores stores : stores_here()) {
        UsingStores using_stores(stores);
        std::vector<WriterFrame> shown = decode_all_records(file);
        // Here too the extra record must bring back the first frame.
        ASSERT_EQ(shown.size(), animation.frames.size() + 1);
        for (size_t i = 0; i < shown.size(); ++i) {
            const WriterFrame& want = animation.frames[i % animation.frames.size()];
            ASSERT_TRUE(shown[i].pixels == want.pixels) << stores_name(stores) << " stores, pixels of record " << i;
            ASSERT_TRUE(shown[i].palette == want.palette) << stores_name(stores) << " stores, palette of record " << i;
        }
    }
}

// The content name is used directly as the test name.
std::string content_name(const testing::TestParamInfo<std::string>& info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(Content, RealisticContentTest, testing::ValuesIn(content_names()), content_name);

}  // namespace
