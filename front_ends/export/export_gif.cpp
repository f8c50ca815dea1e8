#include "front_ends/export/export_gif.h"

#include <algorithm>
#include <bit>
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
    // The canvas after the frames so far: each pixel shows shown_colours[shown[i]], 0xRRGGBB.
    std::vector<uint8_t> shown;
    uint32_t shown_colours[palette_entries] = {};
    std::vector<uint8_t> rectangle;    // the pixels written of the frame at hand
    std::vector<uint8_t> bytes;        // the frame's blocks, before they go to the file
    std::vector<uint32_t> dictionary;  // 0 for a free slot, else key << 12 | code
    std::vector<std::vector<uint16_t>> runs;  // by index: the codes of its runs (Lzw)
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

// The encoder's state while it codes one frame. Strings of one index repeated (a run, as kept
// pixels left transparent and flat areas make) are found by their length rather than looked up
// pixel by pixel: runs[i][n - 2] is the code of index i repeated n times. Those strings are added
// only while a run goes on, so the dictionary holds them for every length up to its longest.
struct Lzw {
    CodeStream stream;
    uint32_t clear_code, end_code, first_free_code;
    int minimum;
    int size;
    uint32_t next;
    uint32_t* dictionary;
    std::vector<uint16_t>* runs;
};

static void start_table(Lzw& lzw) {
    std::fill(lzw.dictionary, lzw.dictionary + dictionary_slots, 0);
    for (int index = 0; index < palette_entries; ++index) lzw.runs[index].clear();
    lzw.size = lzw.minimum + 1;
    lzw.next = lzw.first_free_code;
}

// A decoder adds a string one code after the encoder does, and widens its codes when its next
// free code reaches a power of two: so the encoder widens when the code it is about to give out
// is one, and also after the last string, before the end code. Puts the code of the string
// found and gives out the next code for it followed by the pixel after it; 0 when the table was
// full and starts again.
static inline uint32_t put_string(Lzw& lzw, uint32_t code) {
    put_code(lzw.stream, code, lzw.size);
    if (lzw.next < code_limit) {
        if (lzw.next == 1u << lzw.size) ++lzw.size;
        return lzw.next++;
    }
    put_code(lzw.stream, lzw.clear_code, lzw.size);
    start_table(lzw);
    return 0;
}

// How many of the count pixels from p on are index, eight at a time.
static size_t run_length(const uint8_t* p, size_t count, uint8_t index) {
    uint64_t repeated = 0x0101010101010101u * index;
    size_t n = 0;
    for (; n + 8 <= count; n += 8) {
        uint64_t word;
        std::memcpy(&word, p + n, 8);
        if (uint64_t differ = word ^ repeated) return n + size_t(std::countr_zero(differ) / 8);
    }
    while (n < count && p[n] == index) ++n;
    return n;
}

static uint32_t run_code(const Lzw& lzw, uint8_t index, size_t length) {
    return length == 1 ? index : lzw.runs[index][length - 2];
}

// The prefix is index repeated `length` times, and the `more` pixels after it are index too:
// the longest strings of index the table holds take them, each put once the run outgrows it.
// Returns the prefix's length after them.
static size_t extend_run(Lzw& lzw, uint32_t& prefix, uint8_t index, size_t length, size_t more) {
    for (;;) {
        size_t longest = 1 + lzw.runs[index].size();
        if (length + more <= longest) {
            length += more;
            prefix = run_code(lzw, index, length);
            return length;
        }
        more -= longest - length;
        uint32_t added = put_string(lzw, run_code(lzw, index, longest));
        if (added) lzw.runs[index].push_back(uint16_t(added));
        prefix = index;
        length = 1;
        if (--more == 0) return length;
    }
}

static void lzw_encode(const uint8_t* pixels, size_t count, int minimum, std::vector<uint8_t>& out) {
    gif.packed.resize(count * 2 + 16);  // at most 12 bits a pixel, and the clear and end codes
    Lzw lzw{{gif.packed.data()}, 1u << minimum, (1u << minimum) + 1, (1u << minimum) + 2, minimum, 0, 0,
            gif.dictionary.data(), gif.runs.data()};
    start_table(lzw);
    put_code(lzw.stream, lzw.clear_code, lzw.size);
    uint32_t prefix = pixels[0];
    uint8_t run_index = pixels[0];
    size_t repeated = 1;  // the prefix is run_index this many times; 0 when it is not a run
    for (size_t i = 1; i < count;) {
        uint8_t pixel = pixels[i];
        if (repeated && pixel == run_index) {
            size_t more = run_length(pixels + i, count - i, pixel);
            repeated = extend_run(lzw, prefix, pixel, repeated, more);
            i += more;
            continue;
        }
        uint32_t key = prefix << 8 | pixel;
        uint32_t slot = slot_of(key);
        while (lzw.dictionary[slot] && lzw.dictionary[slot] >> 12 != key) slot = (slot + 1) % dictionary_slots;
        if (lzw.dictionary[slot]) {
            prefix = lzw.dictionary[slot] & 0xFFF;
            repeated = 0;
        } else {
            if (uint32_t added = put_string(lzw, prefix)) lzw.dictionary[slot] = key << 12 | added;
            prefix = pixel;
            run_index = pixel;
            repeated = 1;
        }
        ++i;
    }
    put_code(lzw.stream, prefix, lzw.size);
    if (lzw.next < code_limit && lzw.next == 1u << lzw.size) ++lzw.size;
    put_code(lzw.stream, lzw.end_code, lzw.size);
    end_codes(lzw.stream);
    out.push_back(uint8_t(minimum));
    put_sub_blocks(out, gif.packed.data(), size_t(lzw.stream.at - gif.packed.data()));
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
    std::fill(gif.shown_colours, gif.shown_colours + palette_entries, 0);
    gif.rectangle.reserve(gif.shown.size());
    gif.dictionary.assign(dictionary_slots, 0);
    gif.runs.assign(palette_entries, {});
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

// Whether pixels keep the colour shown. Eight pixels at a time keep it where they all keep their
// entries and none of those entries changed colour (the few entries that did are looked for in
// all eight at once); else each pixel's colour is compared with the one shown (two entries may
// hold one colour).
constexpr int word_pixels = 8;
constexpr int changed_entries_listed = 8;

struct ColourChanges {
    const uint32_t* colours;  // the frame's
    bool all_changed = false;  // the first frame: no pixel keeps anything
    int count = 0;  // entries that changed colour
    uint64_t listed[changed_entries_listed] = {};  // each changed entry in all eight bytes
};

static ColourChanges colour_changes(const uint32_t* colours, bool first) {
    ColourChanges changes;
    changes.colours = colours;
    changes.all_changed = first;
    for (int entry = 0; entry < palette_entries; ++entry) {
        if (colours[entry] == gif.shown_colours[entry]) continue;
        if (changes.count < changed_entries_listed)
            changes.listed[changes.count] = 0x0101010101010101u * uint64_t(entry);
        ++changes.count;
    }
    return changes;
}

static uint64_t load_word(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Whether any byte of the word is zero.
static bool has_zero_byte(uint64_t word) { return ((word - 0x0101010101010101u) & ~word & 0x8080808080808080u) != 0; }

// Whether all eight pixels keep their entries and none of those entries changed colour.
[[gnu::always_inline]] static inline bool word_kept(const ColourChanges& changes, const uint8_t* indices,
                                                    const uint8_t* shown) {
    uint64_t entries = load_word(indices);
    if (entries != load_word(shown) || changes.all_changed) return false;
    if (changes.count > changed_entries_listed) return false;
    for (int i = 0; i < changes.count; ++i)
        if (has_zero_byte(entries ^ changes.listed[i])) return false;
    return true;
}

static bool pixel_kept(const ColourChanges& changes, uint8_t index, uint8_t shown) {
    return !changes.all_changed && changes.colours[index] == gif.shown_colours[shown];
}

// The first pixel of the row from `from` on that does not keep its colour, else width.
static int first_changed(const ColourChanges& changes, const uint8_t* row, const uint8_t* shown, int from, int width) {
    int x = from;
    for (; x + word_pixels <= width && word_kept(changes, row + x, shown + x); x += word_pixels) {
    }
    for (; x < width; ++x)
        if (!pixel_kept(changes, row[x], shown[x])) return x;
    return width;
}

// The last pixel of the row that does not keep its colour, where one at first or after does.
static int last_changed(const ColourChanges& changes, const uint8_t* row, const uint8_t* shown, int first, int width) {
    int end = width;
    for (; end - word_pixels > first && word_kept(changes, row + end - word_pixels, shown + end - word_pixels);
         end -= word_pixels) {
    }
    for (int x = end - 1; x > first; --x)
        if (!pixel_kept(changes, row[x], shown[x])) return x;
    return first;
}

// The smallest rectangle around the pixels whose colour is not the one shown; empty when none.
static Rectangle changed_rectangle(const ColourChanges& changes, const uint8_t* indices) {
    int left = gif.width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < gif.height; ++y) {
        const uint8_t* row = indices + size_t(y) * size_t(gif.width);
        const uint8_t* shown = gif.shown.data() + size_t(y) * size_t(gif.width);
        int first = first_changed(changes, row, shown, 0, gif.width);
        if (first == gif.width) continue;
        int last = last_changed(changes, row, shown, std::max(first, right), gif.width);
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

// Which entries the rectangle's pixels use, each pixel seen as its entry, plus kept_mark where it
// keeps its colour. Eight pixels that all keep their entries (and colours) are taken at once.
constexpr uint16_t kept_mark = 256;

static int take_pixel(const ColourChanges& changes, uint8_t index, uint8_t shown, bool seen[]) {
    int kept = pixel_kept(changes, index, shown);
    seen[index | kept << 8] = true;
    return kept;
}

static void take_kept_word(const uint8_t* indices, bool seen[]) {
    uint64_t entries = load_word(indices);
    if (entries == 0x0101010101010101u * indices[0]) {
        seen[kept_mark + indices[0]] = true;
        return;
    }
    for (int i = 0; i < word_pixels; ++i) seen[kept_mark + indices[i]] = true;
}

static EntriesUsed take_rectangle(const ColourChanges& changes, const uint8_t* indices, const Rectangle& area) {
    EntriesUsed used;
    bool seen[2 * palette_entries] = {};
    int64_t kept_pixels = 0;
    for (int y = area.top; y < area.top + area.height; ++y) {
        const uint8_t* row = indices + size_t(y) * size_t(gif.width);
        const uint8_t* shown = gif.shown.data() + size_t(y) * size_t(gif.width);
        int x = area.left, end = area.left + area.width;
        for (; x + word_pixels <= end; x += word_pixels) {
            if (word_kept(changes, row + x, shown + x)) {
                take_kept_word(row + x, seen);
                kept_pixels += word_pixels;
            } else {
                for (int i = x; i < x + word_pixels; ++i) kept_pixels += take_pixel(changes, row[i], shown[i], seen);
            }
        }
        for (; x < end; ++x) kept_pixels += take_pixel(changes, row[x], shown[x], seen);
    }
    used.kept_pixels = kept_pixels;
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
static void place_pixels(const ColourChanges& changes, const uint8_t* indices, const Rectangle& area,
                         const ColourTable& table) {
    uint8_t places[2 * palette_entries];
    for (int entry = 0; entry < palette_entries; ++entry) {
        places[entry] = table.place[entry];
        places[kept_mark + entry] = table.transparent >= 0 ? uint8_t(table.transparent) : table.place[entry];
    }
    uint64_t transparent_word = 0x0101010101010101u * uint8_t(table.transparent);
    gif.rectangle.resize(size_t(area.width) * size_t(area.height));
    uint8_t* out = gif.rectangle.data();
    for (int y = area.top; y < area.top + area.height; ++y) {
        const uint8_t* row = indices + size_t(y) * size_t(gif.width);
        const uint8_t* shown = gif.shown.data() + size_t(y) * size_t(gif.width);
        int x = area.left, end = area.left + area.width;
        for (; x + word_pixels <= end; x += word_pixels, out += word_pixels) {
            bool kept = word_kept(changes, row + x, shown + x);
            if (kept && table.transparent >= 0) {
                std::memcpy(out, &transparent_word, word_pixels);
            } else {
                for (int i = 0; i < word_pixels; ++i)
                    out[i] = places[row[x + i] | (kept || pixel_kept(changes, row[x + i], shown[x + i])) << 8];
            }
        }
        for (; x < end; ++x) *out++ = places[row[x] | pixel_kept(changes, row[x], shown[x]) << 8];
    }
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
    uint32_t colour = gif.shown_colours[gif.shown[0]];
    auto found = gif.global_places.find(colour);
    if (found != gif.global_places.end()) {
        table = gif.global_table;
        table.place[0] = found->second;
    } else {
        table.colours[0] = colour;
        table.count = 1;
    }
    gif.rectangle.assign(1, table.place[0]);
    put_image(out, {0, 0, 1, 1}, table);
}

// The canvas now shows the frame's colours everywhere: inside the rectangle it was drawn, and
// outside it every pixel kept its colour.
static void remember_shown(const uint8_t* indices, const uint32_t* colours) {
    std::memcpy(gif.shown.data(), indices, gif.shown.size());
    std::copy(colours, colours + palette_entries, gif.shown_colours);
}

bool export_gif_add(const uint8_t* indices, const uint32_t* palette, int64_t centiseconds, std::string& error) {
    uint32_t colours[palette_entries];
    for (int i = 0; i < palette_entries; ++i) colours[i] = palette[i] & 0xFFFFFF;
    gif.bytes.clear();
    bool first = !gif.started;
    ColourChanges changes = colour_changes(colours, first);
    Rectangle area = first ? Rectangle{0, 0, gif.width, gif.height} : changed_rectangle(changes, indices);
    int64_t delay = std::clamp<int64_t>(centiseconds, 1, longest_delay);
    if (area.width == 0) {
        put_still_frame(gif.bytes, int(delay));
    } else {
        ColourTable table = colour_table(take_rectangle(changes, indices, area), colours, first);
        if (first) {
            make_global(table);
            table.global = true;
            put_file_start(gif.bytes, table);
            gif.started = true;
        }
        put_graphic_control(gif.bytes, int(delay), table.transparent);
        place_pixels(changes, indices, area, table);
        put_image(gif.bytes, area, table);
    }
    remember_shown(indices, colours);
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
