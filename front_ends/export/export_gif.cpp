#include "front_ends/export/export_gif.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

// The file's blocks (GIF89a).
constexpr uint8_t extension_introducer = 0x21, graphic_control_label = 0xF9, application_label = 0xFF;
constexpr uint8_t image_separator = 0x2C, trailer = 0x3B;
constexpr uint8_t colour_table_flag = 0x80;  // followed by 2 << (the low 3 bits) colours
constexpr uint8_t eight_bit_colours = 7 << 4;
constexpr uint8_t keep_in_place = 1 << 2;  // disposal: the next frame draws over this one
constexpr uint8_t transparent_flag = 1;
constexpr int palette_entries = 256;
constexpr int longest_delay = 65'535;  // centiseconds: the delay's 16 bits
constexpr int sub_block_bytes = 255;

// LZW on indices of `minimum` bits (2 to 8): codes from minimum + 1 bits up to 12, a clear
// code when the table is full.
constexpr int smallest_minimum_code_size = 2;
constexpr uint32_t code_limit = 4096;
// Strings are found by hashing prefix code and next index; the table stays under half full.
constexpr uint32_t dictionary_slots = 8192;
constexpr int dictionary_hash_shift = 32 - 13;

struct Rectangle {
    int left = 0, top = 0, width = 0, height = 0;
};

// The colours a frame writes, each once, and each palette entry's place among them; a free place
// for the pixels that keep their colour, where one is left.
struct ColourTable {
    uint32_t colours[palette_entries] = {};
    int count = 0;
    int bits = 1;  // the table holds 1 << bits colours, the last ones unused
    uint8_t place[palette_entries] = {};
    int transparent = -1;
    bool global = false;  // the file's global table, written once at its start
};

struct GifFile {
    FILE* file = nullptr;
    int width = 0, height = 0;
    bool started = false;
    ColourTable global_table;
    std::unordered_map<uint32_t, uint8_t> global_places;  // by colour
    std::vector<uint32_t> shown;       // the canvas's colours after the frames so far, 0xRRGGBB
    std::vector<uint16_t> marked;      // the frame's rectangle: entries, and which keep their colour
    std::vector<uint8_t> rectangle;    // the pixels written of the frame at hand
    std::vector<uint8_t> bytes;        // the frame's blocks, before they go to the file
    std::vector<uint32_t> dictionary;  // 0 for a free slot, else key << 12 | code
    std::vector<uint8_t> packed;       // the frame's LZW codes before they are cut into blocks
};

static GifFile gif;

static void put_u16(std::vector<uint8_t>& out, int value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

static void put_colours(std::vector<uint8_t>& out, const ColourTable& table) {
    for (int i = 0; i < 1 << table.bits; ++i) {
        uint32_t colour = table.colours[i];
        out.insert(out.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
    }
}

static uint8_t table_flags(const ColourTable& table) { return uint8_t(colour_table_flag | (table.bits - 1)); }

static bool write_bytes(const std::vector<uint8_t>& bytes, std::string& error) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), gif.file) == bytes.size()) return true;
    error = std::strerror(errno);
    return false;
}

// Codes packed from the lowest bit up into a byte buffer large enough for the worst case.
struct CodeStream {
    uint8_t* at;
    uint64_t bits = 0;
    int bit_count = 0;
};

static void put_code(CodeStream& stream, uint32_t code, int size) {
    stream.bits |= uint64_t(code) << stream.bit_count;
    stream.bit_count += size;
    if (stream.bit_count < 32) return;
    std::memcpy(stream.at, &stream.bits, 4);  // little-endian: the lowest bits first
    stream.at += 4;
    stream.bits >>= 32;
    stream.bit_count -= 32;
}

static void end_codes(CodeStream& stream) {
    for (; stream.bit_count > 0; stream.bit_count -= 8, stream.bits >>= 8) *stream.at++ = uint8_t(stream.bits);
}

// The packed codes as data sub-blocks of at most 255 bytes, each led by its size, and the empty
// block that ends them.
static void put_sub_blocks(std::vector<uint8_t>& out, const uint8_t* bytes, size_t count) {
    for (size_t at = 0; at < count; at += sub_block_bytes) {
        size_t block = std::min<size_t>(sub_block_bytes, count - at);
        out.push_back(uint8_t(block));
        out.insert(out.end(), bytes + at, bytes + at + block);
    }
    out.push_back(0);
}

static uint32_t slot_of(uint32_t key) { return (key * 2654435761u) >> dictionary_hash_shift; }

// A decoder adds a string one code after the encoder does, and widens its codes when its next
// free code reaches a power of two: so the encoder widens when the code it is about to give out
// is one, and also after the last string, before the end code.
static void lzw_encode(const uint8_t* pixels, size_t count, int minimum, std::vector<uint8_t>& out) {
    const uint32_t clear_code = 1u << minimum, end_code = clear_code + 1, first_free_code = clear_code + 2;
    gif.packed.resize(count * 2 + 16);  // at most 12 bits a pixel, and the clear and end codes
    CodeStream stream{gif.packed.data()};
    uint32_t* dictionary = gif.dictionary.data();
    std::fill(dictionary, dictionary + dictionary_slots, 0);
    int size = minimum + 1;
    uint32_t next = first_free_code;
    put_code(stream, clear_code, size);
    uint32_t prefix = pixels[0];
    for (size_t i = 1; i < count; ++i) {
        uint32_t key = prefix << 8 | pixels[i];
        uint32_t slot = slot_of(key);
        while (dictionary[slot] && dictionary[slot] >> 12 != key) slot = (slot + 1) % dictionary_slots;
        if (dictionary[slot]) {
            prefix = dictionary[slot] & 0xFFF;
            continue;
        }
        put_code(stream, prefix, size);
        if (next < code_limit) {
            if (next == 1u << size) ++size;
            dictionary[slot] = key << 12 | next++;
        } else {
            put_code(stream, clear_code, size);
            std::fill(dictionary, dictionary + dictionary_slots, 0);
            size = minimum + 1;
            next = first_free_code;
        }
        prefix = pixels[i];
    }
    put_code(stream, prefix, size);
    if (next < code_limit && next == 1u << size) ++size;
    put_code(stream, end_code, size);
    end_codes(stream);
    out.push_back(uint8_t(minimum));
    put_sub_blocks(out, gif.packed.data(), size_t(stream.at - gif.packed.data()));
}

bool export_gif_open(const std::string& path, int width, int height, std::string& error) {
    export_gif_abandon();
    gif.file = std::fopen(path.c_str(), "wb");
    if (!gif.file) {
        error = std::strerror(errno);
        return false;
    }
    gif.width = width;
    gif.height = height;
    gif.shown.assign(size_t(width) * size_t(height), 0);
    gif.rectangle.reserve(gif.shown.size());
    gif.dictionary.assign(dictionary_slots, 0);
    return true;
}

// The header, the first frame's colours as the global table, and the loop for ever.
static void put_file_start(std::vector<uint8_t>& out, const ColourTable& table) {
    const char signature[] = "GIF89a";
    out.insert(out.end(), signature, signature + 6);
    put_u16(out, gif.width);
    put_u16(out, gif.height);
    out.insert(out.end(), {uint8_t(table_flags(table) | eight_bit_colours), 0, 0});  // background 0; no pixel shape
    put_colours(out, table);
    const char application[] = "NETSCAPE2.0";
    out.insert(out.end(), {extension_introducer, application_label, 11});
    out.insert(out.end(), application, application + 11);
    out.insert(out.end(), {3, 1, 0, 0, 0});  // loop count 0: for ever
}

// The smallest rectangle around the pixels whose colour is not the one shown; empty when none.
static Rectangle changed_rectangle(const uint8_t* indices, const uint32_t* colours) {
    int left = gif.width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < gif.height; ++y) {
        const uint8_t* row = indices + size_t(y) * size_t(gif.width);
        const uint32_t* shown = gif.shown.data() + size_t(y) * size_t(gif.width);
        int first = 0, last = gif.width - 1;
        while (first < gif.width && colours[row[first]] == shown[first]) ++first;
        if (first == gif.width) continue;
        while (colours[row[last]] == shown[last]) --last;
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

// Which entries the rectangle's pixels use, those that change colour and those that keep it.
struct EntriesUsed {
    bool changed[palette_entries] = {}, kept[palette_entries] = {};
    bool kept_transparent = false;  // the kept pixels are to be left transparent
    int64_t kept_pixels = 0, pixels = 0;
};

// Transparency pays where at least this share of the rectangle keeps its colour: a few scattered
// transparent pixels among many changed ones (a dithered picture panning) break up the patterns
// that LZW feeds on, and the file grows (by 3 % on a panning photograph).
constexpr int64_t transparency_share_tenths = 3;

// Each pixel of the rectangle as its entry, plus kept_mark where it keeps its colour; the canvas
// brought up to the new colours.
constexpr uint16_t kept_mark = 256;

static EntriesUsed take_rectangle(const uint8_t* indices, const uint32_t* colours, const Rectangle& area, bool first) {
    EntriesUsed used;
    gif.marked.resize(size_t(area.width) * size_t(area.height));
    uint16_t* marked = gif.marked.data();
    bool seen[2 * palette_entries] = {};
    for (int y = area.top; y < area.top + area.height; ++y) {
        const uint8_t* row = indices + size_t(y) * size_t(gif.width);
        uint32_t* shown = gif.shown.data() + size_t(y) * size_t(gif.width);
        for (int x = area.left; x < area.left + area.width; ++x) {
            uint32_t colour = colours[row[x]];
            uint16_t mark = uint16_t(row[x] | (!first && colour == shown[x] ? kept_mark : 0));
            seen[mark] = true;
            shown[x] = colour;
            *marked++ = mark;
        }
    }
    for (const uint16_t* mark = gif.marked.data(); mark < marked; ++mark) used.kept_pixels += *mark >> 8;
    for (int entry = 0; entry < palette_entries; ++entry) {
        used.changed[entry] = seen[entry];
        used.kept[entry] = seen[kept_mark + entry];
    }
    used.pixels = int64_t(area.width) * area.height;
    used.kept_transparent = used.kept_pixels * 10 >= used.pixels * transparency_share_tenths && used.kept_pixels > 0;
    if (!used.kept_transparent)
        for (int entry = 0; entry < palette_entries; ++entry) used.changed[entry] |= used.kept[entry];
    return used;
}

static void fit_table(ColourTable& table) {
    int places = std::max(table.count, table.transparent + 1);
    table.bits = 1;
    while (1 << table.bits < places) ++table.bits;
}

// A table of the frame's own: the changed pixels' colours, and a place for the kept ones,
// transparent where one is left, else their own colours (which are the ones shown).
static ColourTable own_table(const EntriesUsed& used, const uint32_t* colours) {
    ColourTable table;
    auto add = [&](int entry) {
        uint32_t* end = table.colours + table.count;
        uint32_t* found = std::find(table.colours, end, colours[entry]);
        if (found == end) table.colours[table.count++] = colours[entry];
        table.place[entry] = uint8_t(found - table.colours);
    };
    for (int entry = 0; entry < palette_entries; ++entry)
        if (used.changed[entry]) add(entry);
    if (used.kept_transparent && table.count < palette_entries) {
        table.transparent = table.count;
    } else {
        for (int entry = 0; entry < palette_entries; ++entry)
            if (used.kept[entry] && !used.changed[entry]) add(entry);
    }
    fit_table(table);
    return table;
}

// The global table, where it holds every colour the frame writes: no table in the frame. The
// kept pixels take a place no changed pixel takes.
static bool global_table_for(const EntriesUsed& used, const uint32_t* colours, ColourTable& table) {
    table = gif.global_table;
    bool taken[palette_entries] = {};
    for (int entry = 0; entry < palette_entries; ++entry) {
        if (!used.changed[entry]) continue;
        auto found = gif.global_places.find(colours[entry]);
        if (found == gif.global_places.end()) return false;
        table.place[entry] = found->second;
        taken[found->second] = true;
    }
    if (!used.kept_transparent) return true;
    for (int place = 0; place < 1 << table.bits; ++place)
        if (!taken[place]) {
            table.transparent = place;
            return true;
        }
    return false;
}

static ColourTable colour_table(const EntriesUsed& used, const uint32_t* colours, bool first) {
    ColourTable table;
    if (!first && global_table_for(used, colours, table)) return table;
    return own_table(used, colours);
}

static void make_global(const ColourTable& table) {
    gif.global_table = table;
    gif.global_table.global = true;
    gif.global_table.transparent = -1;
    for (int place = table.count; place-- > 0;) gif.global_places[table.colours[place]] = uint8_t(place);
}

// The rectangle's pixels as written: their places in the table, or the transparent one.
static void place_pixels(const ColourTable& table) {
    uint8_t places[2 * palette_entries];
    for (int entry = 0; entry < palette_entries; ++entry) {
        places[entry] = table.place[entry];
        places[kept_mark + entry] = table.transparent >= 0 ? uint8_t(table.transparent) : table.place[entry];
    }
    gif.rectangle.resize(gif.marked.size());
    const uint16_t* marked = gif.marked.data();
    uint8_t* out = gif.rectangle.data();
    for (size_t i = 0, count = gif.marked.size(); i < count; ++i) out[i] = places[marked[i]];
}

static void put_graphic_control(std::vector<uint8_t>& out, int delay, int transparent) {
    uint8_t flags = keep_in_place | (transparent >= 0 ? transparent_flag : 0);
    out.insert(out.end(), {extension_introducer, graphic_control_label, 4, flags});
    put_u16(out, delay);
    out.insert(out.end(), {uint8_t(transparent >= 0 ? transparent : 0), 0});
}

static void put_image(std::vector<uint8_t>& out, const Rectangle& area, const ColourTable& table) {
    out.push_back(image_separator);
    put_u16(out, area.left);
    put_u16(out, area.top);
    put_u16(out, area.width);
    put_u16(out, area.height);
    out.push_back(table.global ? 0 : table_flags(table));
    if (!table.global) put_colours(out, table);
    lzw_encode(gif.rectangle.data(), gif.rectangle.size(), std::max(table.bits, smallest_minimum_code_size), out);
}

// A frame that changes nothing: one pixel of the colour already there, for a delay.
static void put_still_frame(std::vector<uint8_t>& out, int delay) {
    put_graphic_control(out, delay, -1);
    ColourTable table;
    auto found = gif.global_places.find(gif.shown[0]);
    if (found != gif.global_places.end()) {
        table = gif.global_table;
        table.place[0] = found->second;
    } else {
        table.colours[0] = gif.shown[0];
        table.count = 1;
    }
    gif.rectangle.assign(1, table.place[0]);
    put_image(out, {0, 0, 1, 1}, table);
}

bool export_gif_add(const uint8_t* indices, const uint32_t* palette, int64_t centiseconds, std::string& error) {
    uint32_t colours[palette_entries];
    for (int i = 0; i < palette_entries; ++i) colours[i] = palette[i] & 0xFFFFFF;
    gif.bytes.clear();
    bool first = !gif.started;
    Rectangle area = first ? Rectangle{0, 0, gif.width, gif.height} : changed_rectangle(indices, colours);
    int64_t delay = std::clamp<int64_t>(centiseconds, 1, longest_delay);
    if (area.width == 0) {
        put_still_frame(gif.bytes, int(delay));
    } else {
        ColourTable table = colour_table(take_rectangle(indices, colours, area, first), colours, first);
        if (first) {
            make_global(table);
            table.global = true;
            put_file_start(gif.bytes, table);
            gif.started = true;
        }
        put_graphic_control(gif.bytes, int(delay), table.transparent);
        place_pixels(table);
        put_image(gif.bytes, area, table);
    }
    for (int64_t left = centiseconds - delay; left > 0; left -= longest_delay)
        put_still_frame(gif.bytes, int(std::min<int64_t>(left, longest_delay)));
    return write_bytes(gif.bytes, error);
}

bool export_gif_finish(std::string& error) {
    gif.bytes.assign(1, trailer);
    bool written = write_bytes(gif.bytes, error);
    bool closed = std::fclose(gif.file) == 0;
    gif.file = nullptr;
    if (written && !closed) error = std::strerror(errno);
    export_gif_abandon();
    return written && closed;
}

void export_gif_abandon() {
    if (gif.file) std::fclose(gif.file);
    gif = {};
}
