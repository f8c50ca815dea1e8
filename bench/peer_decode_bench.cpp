// peer_decode_bench [--rounds N] [--blocks] FILE...: every frame record of each file (the
// loop-back frame included) decoded from memory by Tavrin's frame decoder and by libavcodec's
// flic decoder, the same records to both. A round decodes the whole file once; rounds of the two
// alternate, so that a busy moment of a shared machine falls on both, and each timed round
// follows an untimed one of the same decoder, so that both are timed warm. Prints how Tavrin
// stores FLI_LC and FLI_BRUN packets here (--blocks: as 16-byte blocks even where the processor
// has byte-masked stores); then, per file, the nanoseconds a frame of each (best round, median
// round, worst round), the ratio of the bests and of the medians, and whether the two decoders
// made the same pictures; then, for a file with FLI_COPY frames, Tavrin on those frames beside
// memcpy of their 64,000 bytes, the same way.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fli/decoders.h"
#include "bench/bench_content.h"
#include "fli/frame_reader.h"
#include "fli/records.h"
#include "machine/machine.h"
#include "front_ends/recording/recording_front_end.h"
#include "player/screen.h"
#include "tools/fli_writer.h"

constexpr int default_rounds = 31;

struct Peer {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    std::vector<AVPacket*> packets;
};

struct Spread {
    double best, median, worst;
};

// The flic decoder takes the 128-byte file header as its extradata and one frame record a packet.
static bool open_peer(Peer& peer, const Bytes& file, const std::vector<Bytes>& records) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLIC);
    if (!codec) return false;
    peer.context = avcodec_alloc_context3(codec);
    peer.frame = av_frame_alloc();
    peer.context->width = screen_width;
    peer.context->height = screen_height;
    peer.context->extradata = static_cast<uint8_t*>(av_mallocz(fli_header_bytes + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(peer.context->extradata, file.data(), fli_header_bytes);
    peer.context->extradata_size = fli_header_bytes;
    if (avcodec_open2(peer.context, codec, nullptr) < 0) return false;
    for (const Bytes& record : records) {
        AVPacket* packet = av_packet_alloc();
        if (av_new_packet(packet, int(record.size())) < 0) return false;
        std::memcpy(packet->data, record.data(), record.size());
        peer.packets.push_back(packet);
    }
    return true;
}

static void close_peer(Peer& peer) {
    for (AVPacket*& packet : peer.packets) av_packet_free(&packet);
    peer.packets.clear();
    av_frame_free(&peer.frame);
    avcodec_free_context(&peer.context);
}

// The decoded frame is let go at once, so the decoder can draw the next one over it, as a
// player that shows each frame before the next is decoded lets it.
static bool peer_decode(Peer& peer, AVPacket* packet) {
    if (avcodec_send_packet(peer.context, packet) < 0) return false;
    if (avcodec_receive_frame(peer.context, peer.frame) < 0) return false;
    av_frame_unref(peer.frame);
    return true;
}

static bool same_picture(const AVFrame* frame) {
    for (int y = 0; y < screen_height; ++y)
        if (std::memcmp(frame->data[0] + y * frame->linesize[0], the_screen.pixels + y * screen_width, screen_width))
            return false;
    return true;
}

// Both decoders from the file's first record on; false at the first record whose pictures differ.
static bool pictures_agree(Peer& peer, const std::vector<Bytes>& records) {
    avcodec_flush_buffers(peer.context);
    for (size_t i = 0; i < records.size(); ++i) {
        decode_frame(&the_screen, records[i].data(), 0);
        if (avcodec_send_packet(peer.context, peer.packets[i]) < 0) return false;
        if (avcodec_receive_frame(peer.context, peer.frame) < 0) return false;
        bool same = same_picture(peer.frame);
        av_frame_unref(peer.frame);
        if (!same) return false;
    }
    return true;
}

static double tavrin_round(const std::vector<Bytes>& records) {
    auto start = std::chrono::steady_clock::now();
    for (const Bytes& record : records) decode_frame(&the_screen, record.data(), 0);
    std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / double(records.size());
}

static double peer_round(Peer& peer) {
    auto start = std::chrono::steady_clock::now();
    for (AVPacket* packet : peer.packets) peer_decode(peer, packet);
    std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / double(peer.packets.size());
}

static Spread spread_of(std::vector<double> rounds) {
    std::sort(rounds.begin(), rounds.end());
    return {rounds.front(), rounds[rounds.size() / 2], rounds.back()};
}

static std::string base_name(const char* path) {
    std::string name = path;
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Rounds of the two, alternating which goes first. Each timed round follows an untimed one of
// the same decoder, so that both are timed warm, as a player decodes a record it has just read
// into a picture it has just drawn: a round that followed the other decoder's would find its
// records and picture pushed out to the outer caches, which costs the faster decoder the larger
// share of its time.
template <typename First, typename Second>
static void interleave(int rounds, First first, Second second, std::vector<double>& first_ns,
                       std::vector<double>& second_ns) {
    auto warm_first = [&] { first(); return first(); };
    auto warm_second = [&] { second(); return second(); };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2) {
            second_ns.push_back(warm_second());
            first_ns.push_back(warm_first());
        } else {
            first_ns.push_back(warm_first());
            second_ns.push_back(warm_second());
        }
    }
}

// The payload of the record's FLI_COPY chunk, or null.
static const uint8_t* copy_payload(const Bytes& record) {
    size_t at = frame_header_bytes;
    int chunks = int16_t(record[6] | record[7] << 8);
    for (int i = 0; i < chunks && at + chunk_header_bytes <= record.size(); ++i) {
        uint32_t size = uint32_t(record[at] | record[at + 1] << 8 | record[at + 2] << 16 | uint32_t(record[at + 3]) << 24);
        uint16_t type = uint16_t(record[at + 4] | record[at + 5] << 8);
        if (type == FLI_COPY && at + chunk_header_bytes + picture_bytes <= record.size())
            return record.data() + at + chunk_header_bytes;
        if (size < chunk_header_bytes) break;
        at += size;
    }
    return nullptr;
}

// The frames that hold a FLI_COPY chunk, decoded, against copying their 64,000 bytes with memcpy:
// the decoder should cost no more than the copy it is.
static void bench_copy_frames(const std::vector<Bytes>& records, int rounds) {
    std::vector<const Bytes*> frames;
    std::vector<const uint8_t*> payloads;
    for (const Bytes& record : records)
        if (const uint8_t* payload = copy_payload(record)) frames.push_back(&record), payloads.push_back(payload);
    if (frames.empty()) return;
    auto decode = [&] {
        auto start = std::chrono::steady_clock::now();
        for (const Bytes* record : frames) decode_frame(&the_screen, record->data(), 0);
        std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        return took.count() / double(frames.size());
    };
    auto copy = [&] {
        auto start = std::chrono::steady_clock::now();
        for (const uint8_t* payload : payloads) std::memcpy(the_screen.pixels, payload, picture_bytes);
        std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        return took.count() / double(payloads.size());
    };
    std::vector<double> tavrin, memcpy_ns;
    interleave(rounds, decode, copy, tavrin, memcpy_ns);
    Spread t = spread_of(tavrin), m = spread_of(memcpy_ns);
    std::printf("  its FLI_COPY frames=%-4zu tavrin_ns best=%.0f median=%.0f worst=%.0f  memcpy_64000_ns best=%.0f "
                "median=%.0f worst=%.0f  over memcpy best=%.2fx median=%.2fx\n",
                frames.size(), t.best, t.median, t.worst, m.best, m.median, m.worst, t.best / m.best,
                t.median / m.median);
}

static void bench_file(const char* path, int rounds) {
    machine_boot({ClockKind::simulated, &recording_front_end});
    Bytes file = read_whole(path);
    std::vector<Bytes> records = load_records(file);
    Peer peer;
    if (file.size() < fli_header_bytes || records.empty() || !open_peer(peer, file, records)) {
        std::printf("%s: no frames either decoder takes\n", base_name(path).c_str());
        close_peer(peer);
        return;
    }
    bool agree = pictures_agree(peer, records);
    std::vector<double> tavrin, libav;
    interleave(rounds, [&] { return tavrin_round(records); }, [&] { return peer_round(peer); }, tavrin, libav);
    Spread t = spread_of(tavrin), p = spread_of(libav);
    std::printf("%-22s frames=%-4zu tavrin_ns best=%.0f median=%.0f worst=%.0f  libavcodec_ns best=%.0f median=%.0f "
                "worst=%.0f  speed-up best=%.2fx median=%.2fx  same_pictures=%s\n",
                base_name(path).c_str(), records.size(), t.best, t.median, t.worst, p.best, p.median, p.worst,
                p.best / t.best, p.median / t.median, agree ? "yes" : "no");
    close_peer(peer);
    bench_copy_frames(records, rounds);
}

int main(int argc, char** argv) {
    int first_file = 1, rounds = default_rounds;
    bool blocks = false;
    for (; first_file < argc && argv[first_file][0] == '-'; ++first_file) {
        if (std::strcmp(argv[first_file], "--rounds") == 0 && first_file + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++first_file]));
        } else if (std::strcmp(argv[first_file], "--blocks") == 0) {
            blocks = true;
        } else {
            first_file = argc;
        }
    }
    if (first_file >= argc) {
        std::fprintf(stderr, "usage: peer_decode_bench [--rounds N] [--blocks] FILE...\n");
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    decoders_use_masked_stores(!blocks);
    std::printf("tavrin stores FLI_LC and FLI_BRUN packets %s\n",
                blocks || !decoders_masked_stores_available() ? "as 16-byte blocks" : "with byte-masked stores");
    for (int i = first_file; i < argc; ++i) bench_file(argv[i], rounds);
    return 0;
}
