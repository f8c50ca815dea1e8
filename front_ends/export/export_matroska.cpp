/*
 * Builds each Matroska element in memory as a byte vector and writes it to one file, kept in a
 * single static record. Opening writes the EBML header, then the segment with its size left as an
 * eight-byte zero, then a seek head, Info with an empty duration, and Tracks. It remembers where
 * the segment size, the Cues position and the duration lie in the file. Adding frames fills a
 * cluster buffer, which is written once it spans a second or reaches a mebibyte, and each written
 * cluster leaves a cue. Finishing writes the last cluster and the cues, then seeks back to fill in
 * the three kept places.
 */
#include "front_ends/export/export_matroska.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// Element IDs (EBML and Matroska).
constexpr uint32_t ebml_id = 0x1A45DFA3, ebml_version = 0x4286, ebml_read_version = 0x42F7;
constexpr uint32_t ebml_max_id_length = 0x42F2, ebml_max_size_length = 0x42F3;
constexpr uint32_t doc_type = 0x4282, doc_type_version = 0x4287, doc_type_read_version = 0x4285;
constexpr uint32_t segment_id = 0x18538067, seek_head_id = 0x114D9B74, seek_id = 0x4DBB;
constexpr uint32_t seek_id_id = 0x53AB, seek_position_id = 0x53AC;
constexpr uint32_t info_id = 0x1549A966, timestamp_scale_id = 0x2AD7B1, muxing_app_id = 0x4D80;
constexpr uint32_t writing_app_id = 0x5741, duration_id = 0x4489;
constexpr uint32_t tracks_id = 0x1654AE6B, track_entry_id = 0xAE, track_number_id = 0xD7;
constexpr uint32_t track_uid_id = 0x73C5, flag_lacing_id = 0x9C, language_id = 0x22B59C;
constexpr uint32_t codec_id_id = 0x86, track_type_id = 0x83, codec_private_id = 0x63A2;
constexpr uint32_t video_id = 0xE0, pixel_width_id = 0xB0, pixel_height_id = 0xBA;
constexpr uint32_t display_width_id = 0x54B0, display_height_id = 0x54BA, display_unit_id = 0x54B2;
constexpr uint32_t cluster_id = 0x1F43B675, cluster_timestamp_id = 0xE7, simple_block_id = 0xA3;
constexpr uint32_t cues_id = 0x1C53BB6B, cue_point_id = 0xBB, cue_time_id = 0xB3;
constexpr uint32_t cue_track_positions_id = 0xB7, cue_track_id = 0xF7, cue_cluster_position_id = 0xF1;

constexpr int video_track = 1;
constexpr uint8_t key_frame_flag = 0x80;
constexpr int display_unit_aspect_ratio = 3;
constexpr int bitmap_info_header_bytes = 40;
constexpr int fixed_size_bytes = 8;  // sizes and positions written before they are known
// A cluster ends at a second or a mebibyte, whichever comes first: a reader seeks to a cluster.
constexpr int64_t cluster_milliseconds = 1000;
constexpr size_t cluster_bytes = 1 << 20;

using Bytes = std::vector<uint8_t>;

struct Cue {
    int64_t milliseconds;
    uint64_t position;  // of the cluster, from the segment's data
};

struct MatroskaFile {
    FILE* file = nullptr;
    // These are offsets in the file: where the segment's eight-byte size goes and where its data
    // starts. Positions kept inside the file, such as cue and seek positions, are counted from
    // segment_start.
    long segment_size_at = 0, segment_start = 0;
    long cues_position_at = 0, duration_at = 0;  // the places kept, in the file
    Bytes cluster;  // the blocks of the cluster at hand
    int64_t cluster_start = 0;
    std::vector<Cue> cues;
};

static MatroskaFile mkv;

// IDs carry their own length marker, so each is written as its value in the fewest whole bytes:
// 0x1A45DFA3 takes four bytes and 0xAE takes one.
static void put_id(Bytes& out, uint32_t id) {
    int bytes = id >= 0x1000000 ? 4 : id >= 0x10000 ? 3 : id >= 0x100 ? 2 : 1;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(id >> (8 * i)));
}

// A size in the fewest bytes: the count of bytes as a leading marker bit.
static void put_size(Bytes& out, uint64_t size) {
    // Each byte holds seven bits of value. A value of all ones in those bits means an unknown
    // size, hence the minus one: size 126 fits in one byte as 0xFE, but size 127 moves to two
    // bytes, 0x40 0x7F. Sizes must stay below 2^56 - 1 to fit in eight bytes.
    int bytes = 1;
    while (bytes < 8 && size >= (uint64_t(1) << (7 * bytes)) - 1) ++bytes;
    uint64_t marked = size | uint64_t(1) << (7 * bytes);
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(marked >> (8 * i)));
}

// Always eight bytes: 0x01 marks the length and the low seven bytes hold the size, so it can be
// overwritten later with any size below 2^56 without moving what follows.
static void put_fixed_size(Bytes& out, uint64_t size) {
    out.push_back(0x01);
    for (int i = fixed_size_bytes - 2; i >= 0; --i) out.push_back(uint8_t(size >> (8 * i)));
}

static void put_element(Bytes& out, uint32_t id, const Bytes& content) {
    put_id(out, id);
    put_size(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
}

static void put_uint(Bytes& out, uint32_t id, uint64_t value) {
    Bytes content;
    // At least one byte is written, so zero becomes 0x00; 1,000,000 (0xF4240) takes three bytes.
    int bytes = 1;
    while (bytes < 8 && value >> (8 * bytes)) ++bytes;
    for (int i = bytes - 1; i >= 0; --i) content.push_back(uint8_t(value >> (8 * i)));
    put_element(out, id, content);
}

static void put_string(Bytes& out, uint32_t id, const std::string& text) { put_element(out, id, Bytes(text.begin(), text.end())); }

static void put_u32_le(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// The header of a Video for Windows picture, then the codec's extradata.
static Bytes bitmap_info_header(const MatroskaTrack& track) {
    Bytes out;
    // The header's size field counts the extradata as well, so it equals the whole CodecPrivate:
    // 40 bytes plus the extradata.
    put_u32_le(out, uint32_t(bitmap_info_header_bytes + track.extradata.size()));
    put_u32_le(out, uint32_t(track.width));
    put_u32_le(out, uint32_t(track.height));
    out.insert(out.end(), {1, 0, uint8_t(track.bits_per_pixel), 0});  // one plane; bits a pixel
    out.insert(out.end(), track.four_cc, track.four_cc + 4);
    // The image size in bytes, rounded up: 640 x 480 pixels at 24 bits gives 921,600.
    put_u32_le(out, uint32_t((int64_t(track.width) * track.height * track.bits_per_pixel + 7) / 8));
    for (int i = 0; i < 4; ++i) put_u32_le(out, 0);  // no resolution, no colour table
    out.insert(out.end(), track.extradata.begin(), track.extradata.end());
    return out;
}

static Bytes ebml_header() {
    Bytes content, out;
    put_uint(content, ebml_version, 1);
    put_uint(content, ebml_read_version, 1);
    put_uint(content, ebml_max_id_length, 4);
    put_uint(content, ebml_max_size_length, 8);
    put_string(content, doc_type, "matroska");
    put_uint(content, doc_type_version, 4);
    put_uint(content, doc_type_read_version, 2);
    put_element(out, ebml_id, content);
    return out;
}

// A Seek entry whose position is written in fixed_size_bytes; `at` gets where that position
// starts in `out`.
static void put_seek(Bytes& out, uint32_t id, uint64_t position, size_t& at) {
    Bytes seek, id_bytes;
    put_id(id_bytes, id);
    put_element(seek, seek_id_id, id_bytes);
    put_id(seek, seek_position_id);
    put_size(seek, fixed_size_bytes);
    // `at` is first the offset of the position within the Seek's content. Adding the bytes already
    // in `out` after the Seek's own ID and size turns it into an offset within `out`.
    at = seek.size();
    for (int i = fixed_size_bytes - 1; i >= 0; --i) seek.push_back(uint8_t(position >> (8 * i)));
    put_id(out, seek_id);
    put_size(out, seek.size());
    at += out.size();
    out.insert(out.end(), seek.begin(), seek.end());
}

static Bytes tracks(const MatroskaTrack& track) {
    Bytes video, entry, out;
    put_uint(video, pixel_width_id, uint64_t(track.width));
    put_uint(video, pixel_height_id, uint64_t(track.height));
    if (track.four_by_three) {
        put_uint(video, display_width_id, 4);
        put_uint(video, display_height_id, 3);
        put_uint(video, display_unit_id, display_unit_aspect_ratio);
    }
    put_uint(entry, track_number_id, video_track);
    put_uint(entry, track_uid_id, video_track);
    put_uint(entry, flag_lacing_id, 0);
    put_string(entry, language_id, "und");
    put_string(entry, codec_id_id, "V_MS/VFW/FOURCC");
    put_uint(entry, track_type_id, 1);  // video
    put_element(entry, video_id, video);
    put_element(entry, codec_private_id, bitmap_info_header(track));
    put_element(out, track_entry_id, entry);
    Bytes element;
    put_element(element, tracks_id, out);
    return element;
}

// The segment's start: the places of Info, Tracks and Cues, then Info with its duration kept
// for the end. `cues_at` and `duration_at` get where those go, from the segment's data.
static Bytes segment_start(const MatroskaTrack& track, size_t& cues_at, size_t& duration_at) {
    Bytes info;
    put_uint(info, timestamp_scale_id, 1'000'000);  // a nanosecond count a millisecond
    put_string(info, muxing_app_id, "tavrin-export");
    put_string(info, writing_app_id, "tavrin-export");
    // Duration is an eight-byte float, written as zeros here; finish replaces it with the real
    // length in milliseconds.
    put_id(info, duration_id);
    put_size(info, 8);
    size_t duration_in_info = info.size();
    info.insert(info.end(), 8, 0);
    Bytes info_element;
    put_element(info_element, info_id, info);
    Bytes tracks_element = tracks(track);

    // The seek head's own size does not depend on the positions it holds.
    Bytes probe;
    size_t unused = 0;
    for (uint32_t id : {info_id, tracks_id, cues_id}) put_seek(probe, id, 0, unused);
    Bytes head_probe;
    put_element(head_probe, seek_head_id, probe);
    // Positions count from the segment's data, where the seek head comes first. Info therefore
    // starts right after the head and Tracks right after Info, while Cues get zero until finish
    // knows where they are.
    uint64_t info_position = head_probe.size();
    uint64_t tracks_position = info_position + info_element.size();

    Bytes seeks;
    size_t cues_in_seeks = 0;
    put_seek(seeks, info_id, info_position, unused);
    put_seek(seeks, tracks_id, tracks_position, unused);
    put_seek(seeks, cues_id, 0, cues_in_seeks);
    Bytes out;
    put_id(out, seek_head_id);
    put_size(out, seeks.size());
    // Offsets into `out`, which begins at the segment's data: the head's ID and size, then the
    // place within the seeks. For the duration, Info's own ID and size bytes are the difference
    // between info_element and info.
    cues_at = out.size() + cues_in_seeks;
    out.insert(out.end(), seeks.begin(), seeks.end());
    duration_at = out.size() + (info_element.size() - info.size()) + duration_in_info;
    out.insert(out.end(), info_element.begin(), info_element.end());
    out.insert(out.end(), tracks_element.begin(), tracks_element.end());
    return out;
}

static bool write_all(const Bytes& bytes, std::string& error) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), mkv.file) == bytes.size()) return true;
    error = std::strerror(errno);
    return false;
}

bool export_matroska_open(const std::string& path, const MatroskaTrack& track, std::string& error) {
    export_matroska_abandon();
    mkv.file = std::fopen(path.c_str(), "wb");
    if (!mkv.file) {
        error = std::strerror(errno);
        return false;
    }
    Bytes out = ebml_header();
    put_id(out, segment_id);
    // The segment size is unknown until finish, so it is written as a fixed eight bytes and its
    // place recorded. The kept places found by segment_start are made absolute by adding the
    // segment's start.
    mkv.segment_size_at = long(out.size());
    put_fixed_size(out, 0);
    mkv.segment_start = long(out.size());
    size_t cues_at = 0, duration_at = 0;
    Bytes start = segment_start(track, cues_at, duration_at);
    mkv.cues_position_at = mkv.segment_start + long(cues_at);
    mkv.duration_at = mkv.segment_start + long(duration_at);
    out.insert(out.end(), start.begin(), start.end());
    return write_all(out, error);
}

static bool write_cluster(std::string& error) {
    if (mkv.cluster.empty()) return true;
    long position = std::ftell(mkv.file);
    if (position < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Each cluster gets a cue at its first frame's time, holding the cluster's offset from the
    // segment's data.
    mkv.cues.push_back({mkv.cluster_start, uint64_t(position - mkv.segment_start)});
    Bytes content, out;
    put_uint(content, cluster_timestamp_id, uint64_t(mkv.cluster_start));
    put_id(out, cluster_id);
    // The cluster's size covers its timestamp element and every block.
    put_size(out, content.size() + mkv.cluster.size());
    out.insert(out.end(), content.begin(), content.end());
    bool written = write_all(out, error) && write_all(mkv.cluster, error);
    // The buffer is emptied even when a write failed.
    mkv.cluster.clear();
    return written;
}

bool export_matroska_add(const uint8_t* bytes, size_t size, int64_t milliseconds, std::string& error) {
    // A non-empty cluster is written before this frame once it spans cluster_milliseconds or holds
    // cluster_bytes. For frames at 0, 400, 900 and 1300 ms, the fourth frame starts a new cluster
    // at 1300. An empty cluster is never written, so the first frame always starts one.
    bool full = milliseconds - mkv.cluster_start >= cluster_milliseconds || mkv.cluster.size() >= cluster_bytes;
    if (!mkv.cluster.empty() && full && !write_cluster(error)) return false;
    if (mkv.cluster.empty()) mkv.cluster_start = milliseconds;
    // Frames come in time order and a cluster is closed at a second, so the relative time stays
    // between 0 and 999 and fits the block's 16-bit field.
    int64_t relative = milliseconds - mkv.cluster_start;
    put_id(mkv.cluster, simple_block_id);
    // The block adds four bytes before the frame: the track number as a one-byte size-coded value,
    // the relative time high byte first, and flags marking every frame as a key frame.
    put_size(mkv.cluster, size + 4);
    mkv.cluster.insert(mkv.cluster.end(),
                       {uint8_t(0x80 | video_track), uint8_t(relative >> 8), uint8_t(relative), key_frame_flag});
    mkv.cluster.insert(mkv.cluster.end(), bytes, bytes + size);
    return true;
}

// One CuePoint for each written cluster, in the order written, each naming the video track and the
// cluster's position.
static Bytes cues() {
    Bytes points;
    for (const Cue& cue : mkv.cues) {
        Bytes positions, point;
        put_uint(positions, cue_track_id, video_track);
        put_uint(positions, cue_cluster_position_id, cue.position);
        put_uint(point, cue_time_id, uint64_t(cue.milliseconds));
        put_element(point, cue_track_positions_id, positions);
        put_element(points, cue_point_id, point);
    }
    Bytes out;
    put_element(out, cues_id, points);
    return out;
}

static bool write_at(long at, const Bytes& bytes, std::string& error) {
    if (std::fseek(mkv.file, at, SEEK_SET) == 0) return write_all(bytes, error);
    error = std::strerror(errno);
    return false;
}

static Bytes big_endian(uint64_t value, int bytes) {
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
    return out;
}

bool export_matroska_finish(int64_t end_milliseconds, std::string& error) {
    if (!write_cluster(error)) return false;
    // The Cues start wherever the file stands after the last cluster; that offset goes into the
    // seek head's kept place.
    long cues_position = std::ftell(mkv.file);
    if (cues_position < 0 || !write_all(cues(), error)) {
        if (cues_position < 0) error = std::strerror(errno);
        return false;
    }
    long end = std::ftell(mkv.file);
    // The timestamp scale makes each tick a millisecond, so the duration is the end in
    // milliseconds as an IEEE double, its bits written high byte first.
    double duration = double(end_milliseconds);
    uint64_t duration_bits = 0;
    std::memcpy(&duration_bits, &duration, sizeof duration);
    Bytes segment_size;
    // The segment runs from the start of its data to the end of the Cues.
    put_fixed_size(segment_size, uint64_t(end - mkv.segment_start));
    // The three patches are tried in order and stop at the first failure; the file is closed
    // either way.
    bool written = end >= 0 && write_at(mkv.segment_size_at, segment_size, error) &&
                   write_at(mkv.cues_position_at, big_endian(uint64_t(cues_position - mkv.segment_start), 8), error) &&
                   write_at(mkv.duration_at, big_endian(duration_bits, 8), error);
    bool closed = std::fclose(mkv.file) == 0;
    mkv.file = nullptr;
    if (written && !closed) error = std::strerror(errno);
    // The file is already closed and its pointer cleared, so this only resets the record.
    export_matroska_abandon();
    return written && closed;
}

void export_matroska_abandon() {
    if (mkv.file) std::fclose(mkv.file);
    // Resetting clears the cluster buffer, the cues and the kept places, so the next open starts
    // fresh.
    mkv = {};
}
