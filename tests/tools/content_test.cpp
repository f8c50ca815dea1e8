// The realistic animations (tools/content.h) are what they claim to be, read from the files'
// records: all 256 entries, colour cycling by a few entries and by all, sparse changes, every
// kind of picture chunk, palette changes of one entry and of all 256, a long file, records near
// the frame buffer's size. That the player shows their pictures is decoders_test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "tools/content.h"

namespace {

// A chunk as read back from a record: its type word and the bytes that follow its 6-byte header.
struct Chunk {
    uint16_t type;
    Bytes payload;
};

// One frame record as written: its whole size in bytes, header included, and the chunks parsed
// from it.
struct Record {
    size_t size;
    std::vector<Chunk> chunks;
};

// Walks each record's chunks from byte 16, after the record header. Each chunk starts with a
// 4-byte size, which counts its own 6-byte header, and a little-endian 2-byte type.
std::vector<Record> records_of(const Bytes& file) {
    std::vector<Record> records;
    for (const Bytes& bytes : split_records(file)) {
        Record record{bytes.size(), {}};
        for (size_t at = 16; at + 6 <= bytes.size();) {
            uint32_t size;
            std::memcpy(&size, bytes.data() + at, 4);
            uint16_t type = uint16_t(bytes[at + 4] | bytes[at + 5] << 8);
            // A size under 6 could not cover the chunk header, and one past the record's end would
            // read beyond it. Either ends the walk, keeping the chunks read so far.
            if (size < 6 || at + size > bytes.size()) break;
            record.chunks.push_back({type, Bytes(bytes.begin() + long(at + 6), bytes.begin() + long(at + size))});
            at += size;
        }
        records.push_back(record);
    }
    return records;
}

// The entries an FLI_COLOR payload sets: packets of skip, count (0 for 256) and colours.
int entries_set(const Bytes& payload) {
    // The packet count is the first little-endian word. Each packet then holds a skip byte, a
    // count byte and count colour triples; for {1, 0, 0, 0, ...} the count byte 0 means 256,
    // giving 256.
    int packets = payload[0] | payload[1] << 8, total = 0;
    size_t at = 2;
    // Stops once a packet header would fall past the payload, so a short payload gives a smaller
    // total rather than a read beyond its end.
    for (int p = 0; p < packets && at + 2 <= payload.size(); ++p) {
        int count = payload[at + 1] ? payload[at + 1] : 256;
        total += count;
        at += 2 + size_t(3 * count);
    }
    return total;
}

std::vector<uint16_t> types_of(const Record& record) {
    std::vector<uint16_t> types;
    for (const Chunk& chunk : record.chunks) types.push_back(chunk.type);
    return types;
}

// The distinct palette indices a picture draws with.
std::set<int> entries_used(const Bytes& pixels) { return std::set<int>(pixels.begin(), pixels.end()); }

// Counts the positions whose indices differ, over a's length.
int changed_pixels(const WriterFrame& a, const WriterFrame& b) {
    int changed = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) changed += a.pixels[i] != b.pixels[i];
    return changed;
}

struct Loaded {
    ContentAnimation animation;
    std::vector<Record> records;  // frames 1 to N, then the loop-back frame
};

using Check = std::function<void(const Loaded&)>;

struct ContentClaim {
    std::string name;
    Check check;
};

// Lets GoogleTest name a parameter in its messages by the claim's name.
void PrintTo(const ContentClaim& claim, std::ostream* out) { *out << claim.name; }

// Records 2 to N and the loop-back record: the ones that change a picture already shown.
template <typename Each>
void for_each_change(const Loaded& loaded, Each each) {
    // Starting at 1 skips record 0, which draws frame 1 from nothing. Record i then changes frame
    // i - 1 into frame i; when i equals the frame count, it changes the last frame back into frame
    // 0.
    for (size_t i = 1; i < loaded.records.size(); ++i) each(i, loaded.records[i]);
}

const ContentClaim claims[] = {
    {"photo_pan",
     [](const Loaded& loaded) {
         const WriterFrame& first = loaded.animation.frames[0];
         // Frame 1 draws with every one of the 256 indices.
         EXPECT_EQ(entries_used(first.pixels).size(), 256u);
         std::set<Bytes> colours;
         // Each 3-byte slice is one entry's colour, so the set holds 256 only if no two entries
         // are alike.
         for (size_t i = 0; i < 768; i += 3) colours.insert(Bytes(first.palette.begin() + long(i), first.palette.begin() + long(i + 3)));
         EXPECT_EQ(colours.size(), 256u) << "entries alike";
         for_each_change(loaded, [](size_t i, const Record& record) {
             ASSERT_EQ(types_of(record), std::vector<uint16_t>{FLI_LC}) << "record " << i;
             // The second little-endian word of an FLI_LC payload is the count of lines it
             // carries. 190 or more of the 200 means nearly the whole picture is rewritten each
             // frame.
             int lines = record.chunks[0].payload[2] | record.chunks[0].payload[3] << 8;
             EXPECT_GE(lines, 190) << "record " << i;
         });
     }},
    {"water_cycle",
     [](const Loaded& loaded) {
         // Colour cycling moves no pixel: every frame's indices equal frame 1's.
         for (const WriterFrame& frame : loaded.animation.frames) EXPECT_TRUE(frame.pixels == loaded.animation.frames[0].pixels);
         for_each_change(loaded, [](size_t i, const Record& record) {
             ASSERT_EQ(types_of(record), std::vector<uint16_t>{FLI_COLOR}) << "record " << i;
             int set = entries_set(record.chunks[0].payload);
             // Each record sets at least one palette entry and no more than 16.
             EXPECT_TRUE(set > 0 && set <= 16) << "record " << i << " sets " << set;
         });
     }},
    {"plasma_cycle",
     [](const Loaded& loaded) {
         for (const WriterFrame& frame : loaded.animation.frames) EXPECT_TRUE(frame.pixels == loaded.animation.frames[0].pixels);
         for_each_change(loaded, [](size_t i, const Record& record) {
             ASSERT_EQ(types_of(record), std::vector<uint16_t>{FLI_COLOR}) << "record " << i;
             const Bytes& payload = record.chunks[0].payload;
             // The first four bytes read as one packet (1, 0), then skip 0 and count byte 0, which
             // means 256.
             EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 4), (Bytes{1, 0, 0, 0})) << "one packet of all 256, record " << i;
             EXPECT_EQ(entries_set(payload), 256) << "record " << i;
         });
     }},
    {"sprites",
     [](const Loaded& loaded) {
         const std::vector<WriterFrame>& frames = loaded.animation.frames;
         int empty = 0;
         for_each_change(loaded, [&](size_t i, const Record& record) {
             // An empty record holds no chunks and leaves the frame before on the screen.
             empty += record.chunks.empty();
             if (record.chunks.empty()) return;
             EXPECT_EQ(types_of(record), std::vector<uint16_t>{FLI_LC}) << "record " << i;
             // i % frames.size() wraps the loop-back record: with 60 frames, record 60 compares
             // frames[59] with frames[0]. Fewer than a twentieth of picture_bytes may change.
             EXPECT_LT(changed_pixels(frames[i - 1], frames[i % frames.size()]), picture_bytes / 20) << "record " << i;
         });
         EXPECT_EQ(empty, 1) << "one held frame";
     }},
    {"mixed_chunks",
     [](const Loaded& loaded) {
         // Each record's picture chunk types with colour chunks left out, so a record of FLI_COLOR
         // and FLI_LC counts as {FLI_LC}.
         std::set<std::vector<uint16_t>> pictures;
         std::set<int> colour_changes;
         for_each_change(loaded, [&](size_t, const Record& record) {
             std::vector<uint16_t> types;
             for (const Chunk& chunk : record.chunks) {
                 if (chunk.type == FLI_COLOR)
                     colour_changes.insert(entries_set(chunk.payload));
                 else
                     types.push_back(chunk.type);
             }
             pictures.insert(types);
         });
         // Each kind of picture chunk must appear in at least one record, and one record must hold
         // FLI_BLACK followed by FLI_LC.
         for (std::vector<uint16_t> wanted : {std::vector<uint16_t>{FLI_BRUN}, {FLI_LC}, {FLI_BLACK}, {FLI_BLACK, FLI_LC}, {FLI_COPY}})
             EXPECT_TRUE(pictures.count(wanted)) << "a record of chunk types " << testing::PrintToString(wanted);
         EXPECT_TRUE(colour_changes.count(1)) << "a record that sets one entry";
         EXPECT_TRUE(colour_changes.count(256)) << "a record that sets all 256";
     }},
    {"cartoon",
     [](const Loaded& loaded) {
         // Exactly 14 distinct indices in every frame.
         for (const WriterFrame& frame : loaded.animation.frames) EXPECT_EQ(entries_used(frame.pixels).size(), 14u);
         const Bytes& palette = loaded.animation.frames[0].palette;
         int bark = -1, twins = 0;
         for (int i = 0; i < 256; ++i)
             if (palette[size_t(3 * i)] == 27 && palette[size_t(3 * i + 1)] == 15 && palette[size_t(3 * i + 2)] == 3) {
                 ++twins;
                 // Keeps the last matching entry that frame 1 draws with.
                 if (entries_used(loaded.animation.frames[0].pixels).count(i)) bark = i;
             }
         EXPECT_EQ(twins, 2) << "the bark's (109, 60, 12) at two entries";
         EXPECT_GT(bark, 0) << "the bark drawn in one of them";
     }},
    {"starfield",
     [](const Loaded& loaded) {
         EXPECT_GE(loaded.animation.frames.size(), 1000u);
         int one_entry = 0;
         for_each_change(loaded, [&](size_t, const Record& record) {
             // Counted chunk by chunk, so a record with two one-entry colour chunks counts twice.
             for (const Chunk& chunk : record.chunks) one_entry += chunk.type == FLI_COLOR && entries_set(chunk.payload) == 1;
         });
         EXPECT_GT(one_entry, 1000) << "the engine's entry changes nearly every frame";
     }},
    {"near_bound",
     [](const Loaded& loaded) {
         int near = 0;
         for (const Record& record : loaded.records) {
             // Every record, the loop-back one included, must stay below the frame buffer's size.
             EXPECT_LT(record.size, frame_buffer_bytes);
             if (record.size >= frame_buffer_bytes - 8) {
                 ++near;
                 // The last chunk, after any colour chunk, must be the FLI_LC.
                 EXPECT_EQ(types_of(record).back(), FLI_LC);
             }
         }
         EXPECT_EQ(near, 2) << "records of FLI_LC within 8 bytes of 65,058";
     }},
};

class ContentTest : public testing::TestWithParam<ContentClaim> {};

TEST_P(ContentTest, HoldsWhatItClaims) {
    // The records stay empty until the frames are known to be there.
    Loaded loaded{content_animation(GetParam().name), {}};
    ASSERT_FALSE(loaded.animation.frames.empty());
    loaded.records = records_of(content_fli(loaded.animation));
    // One record for each frame, plus the loop-back record.
    ASSERT_EQ(loaded.records.size(), loaded.animation.frames.size() + 1);
    GetParam().check(loaded);
}

std::string claim_name(const testing::TestParamInfo<ContentClaim>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Animations, ContentTest, testing::ValuesIn(claims), claim_name);

TEST(ContentNames, AreTheAnimationsAndNoOther) {
    std::vector<std::string> names;
    for (const ContentClaim& claim : claims) names.push_back(claim.name);
    // content_names must list the names in the same order as the claims.
    EXPECT_EQ(content_names(), names);
    // An unknown name gives no frames.
    EXPECT_TRUE(content_animation("no_such_animation").frames.empty());
}

TEST(ContentFiles, AreTheSameOnEveryRunAndShortenedFromTheFront) {
    ContentAnimation whole = content_animation("mixed_chunks"), again = content_animation("mixed_chunks");
    // The same animation made twice must encode to identical bytes.
    EXPECT_TRUE(content_fli(whole) == content_fli(again));
    ContentAnimation shortened = content_animation("mixed_chunks", 5);
    ASSERT_EQ(shortened.frames.size(), 5u);
    // A count of 5 keeps the whole animation's first 5 frames, not some other 5.
    for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(shortened.frames[i].pixels == whole.frames[i].pixels) << i;
}

}  // namespace
