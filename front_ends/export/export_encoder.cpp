#include "front_ends/export/export_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "front_ends/common/area_scaler.h"
#include "front_ends/export/export_gif.h"
#include "machine/front_end.h"
#include "machine/vga.h"

// One refresh of the VGA, 1000 / 70,086 s, in lowest terms: every picture changes on one.
constexpr int64_t refresh_terms_divisor = std::gcd(int64_t(1000), refresh_millihertz);
constexpr AVRational refresh_time_base{int(1000 / refresh_terms_divisor), int(refresh_millihertz / refresh_terms_divisor)};
constexpr AVRational centisecond{1, 100};
// 320 x 200 fills a 4:3 screen: each VGA pixel is 6/5 as tall as it is wide.
constexpr AVRational vga_pixel_aspect{5, 6};
constexpr AVRational square_pixels{1, 1};
constexpr uint32_t opaque = 0xFF000000;

struct FormatChoice {
    ExportFormat format;
    const char* extension;
    const char* muxer;    // none: our own writer
    const char* encoder;
    AVPixelFormat pixel_format;
};

// mkv keeps every colour (FFV1 on 32-bit RGB); mp4 is what phones and browsers decode, 4:2:0
// (one colour to each 2 x 2 pixels, so it is made at three times the VGA's width, where a VGA
// pixel covers 3 x 3.6 of them); apng is 24-bit RGB. gif carries each frame's own
// 256-colour palette through our own writer (machine/export_gif.h): libavcodec's GIF encoder
// compares indices, not colours, with the frame before, so a frame whose palette changed back
// keeps old colours, and it sends the pixels of an entry that repeats an earlier entry's colour
// to entry 0's.
static constexpr FormatChoice format_choices[] = {
    {ExportFormat::mkv, ".mkv", "matroska", "ffv1", AV_PIX_FMT_BGR0},
    {ExportFormat::mp4, ".mp4", "mp4", "libx264", AV_PIX_FMT_YUV420P},
    {ExportFormat::gif, ".gif", nullptr, nullptr, AV_PIX_FMT_PAL8},
    {ExportFormat::apng, ".apng", "apng", "apng", AV_PIX_FMT_RGB24},
};

struct Encoder {
    const FormatChoice* choice = nullptr;
    AVFormatContext* muxer = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* converter = nullptr;  // 32-bit colours to the encoder's pixels, where they differ
    int width = 0, height = 0;  // output pixels
    bool scaled = false;
    AreaScaler scaler;
    std::vector<uint32_t> colours;         // the picture at the output size, 32-bit BGR0
    std::vector<uint8_t> indices;          // a scaled GIF picture, in its palette's entries
    std::map<int64_t, int64_t> durations;  // by pts in the codec's time base, until its packet is out
    int64_t last_duration = 0;             // the latest picture's, in the codec's time base
};

static Encoder encoder;

static const FormatChoice& choice_of(ExportFormat format) {
    for (const FormatChoice& choice : format_choices)
        if (choice.format == format) return choice;
    return format_choices[0];
}

bool export_encoder_format_of(const std::string& path, ExportFormat& format) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const FormatChoice& choice : format_choices) {
        std::string extension = choice.extension;
        bool has_name = lower.size() > extension.size() && lower[lower.size() - extension.size() - 1] != '/';
        if (has_name && lower.compare(lower.size() - extension.size(), extension.size(), extension) == 0) {
            format = choice.format;
            return true;
        }
    }
    return false;
}

static bool failed(int code, const char* doing, std::string& error) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    error = std::string(doing) + ": " + reason;
    return false;
}

// x264: High profile at a constant quality that looks lossless on the era's animations (CRF 13,
// tuned for flat areas and sharp edges: a mean error of at most 2.1 levels at the source pixels'
// centres on dithered photographs, colour cycling and static, 2.6 on single-pixel stripes of
// unrelated colours, against the 3 the README promises), and no B-frames, so that frames come
// out in their own order and the last one keeps its hold. FFV1: version 3, the range coder (a
// fifth of the size of Golomb-Rice codes at the same speed), four slices coded on every core.
// APNG keeps the encoder's unfiltered rows: flat pixel art packs smaller so, and fastest.
static void set_encoder_options(AVDictionary** options) {
    switch (encoder.choice->format) {
        case ExportFormat::mp4:
            av_dict_set(options, "crf", "13", 0);
            av_dict_set(options, "preset", "medium", 0);
            av_dict_set(options, "tune", "animation", 0);
            av_dict_set(options, "profile", "high", 0);
            av_dict_set(options, "bf", "0", 0);
            break;
        case ExportFormat::mkv:
            av_dict_set(options, "level", "3", 0);
            av_dict_set(options, "coder", "range_def", 0);
            av_dict_set(options, "slices", "4", 0);
            av_dict_set(options, "threads", "auto", 0);
            break;
        case ExportFormat::apng:
        case ExportFormat::gif: break;
    }
}

// apng loops for ever; mp4 puts its index first, so that a page can play it while it loads.
static void set_muxer_options(AVDictionary** options) {
    switch (encoder.choice->format) {
        case ExportFormat::apng: av_dict_set(options, "plays", "0", 0); break;
        case ExportFormat::mp4: av_dict_set(options, "movflags", "+faststart", 0); break;
        case ExportFormat::gif:
        case ExportFormat::mkv: break;
    }
}

static AVRational pixel_aspect() { return encoder.scaled ? square_pixels : vga_pixel_aspect; }

static bool open_codec(const ExportTarget& target, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.choice->encoder);
    if (!codec) {
        error = std::string("no ") + encoder.choice->encoder + " encoder in libavcodec";
        return false;
    }
    encoder.codec = avcodec_alloc_context3(codec);
    if (!encoder.codec) return failed(AVERROR(ENOMEM), "cannot start the encoder", error);
    AVCodecContext* context = encoder.codec;
    context->width = target.width;
    context->height = target.height;
    context->pix_fmt = encoder.choice->pixel_format;
    context->time_base = refresh_time_base;
    context->sample_aspect_ratio = pixel_aspect();
    // BT.709 in limited range (16 to 235): what players assume of 720 lines, used for the
    // conversion and said in the stream.
    if (encoder.choice->format == ExportFormat::mp4) {
        context->colorspace = AVCOL_SPC_BT709;
        context->color_primaries = AVCOL_PRI_BT709;
        context->color_trc = AVCOL_TRC_BT709;
        context->color_range = AVCOL_RANGE_MPEG;
    }
    if (encoder.muxer->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    set_encoder_options(&options);
    int result = avcodec_open2(context, codec, &options);
    av_dict_free(&options);
    if (result < 0) return failed(result, "cannot start the encoder", error);
    return true;
}

static bool open_output(const ExportTarget& target, std::string& error) {
    int result = avformat_alloc_output_context2(&encoder.muxer, nullptr, encoder.choice->muxer, target.path.c_str());
    if (result < 0) return failed(result, "cannot start the muxer", error);
    encoder.stream = avformat_new_stream(encoder.muxer, nullptr);
    if (!encoder.stream) return failed(AVERROR(ENOMEM), "cannot start the muxer", error);
    if (!open_codec(target, error)) return false;
    result = avcodec_parameters_from_context(encoder.stream->codecpar, encoder.codec);
    if (result < 0) return failed(result, "cannot start the muxer", error);
    encoder.stream->time_base = encoder.codec->time_base;
    encoder.stream->sample_aspect_ratio = encoder.codec->sample_aspect_ratio;
    result = avio_open(&encoder.muxer->pb, target.path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) return failed(result, "cannot open the file", error);
    AVDictionary* options = nullptr;
    set_muxer_options(&options);
    result = avformat_write_header(encoder.muxer, &options);
    av_dict_free(&options);
    if (result < 0) return failed(result, "cannot write the file's header", error);
    return true;
}

static bool allocate_pictures(const ExportTarget& target, std::string& error) {
    encoder.frame = av_frame_alloc();
    encoder.packet = av_packet_alloc();
    if (!encoder.frame || !encoder.packet) return failed(AVERROR(ENOMEM), "out of memory", error);
    encoder.frame->format = encoder.choice->pixel_format;
    encoder.frame->width = target.width;
    encoder.frame->height = target.height;
    encoder.frame->sample_aspect_ratio = encoder.codec->sample_aspect_ratio;
    int result = av_frame_get_buffer(encoder.frame, 0);
    if (result < 0) return failed(result, "out of memory", error);
    encoder.colours.resize(size_t(target.width) * size_t(target.height));
    bool converted = encoder.choice->pixel_format != AV_PIX_FMT_BGR0 && encoder.choice->pixel_format != AV_PIX_FMT_PAL8;
    if (converted) {
        // 4:2:0 colour is the mean of its 2 x 2 pixels; RGB to RGB is copied.
        int flags = encoder.choice->format == ExportFormat::mp4 ? SWS_AREA : SWS_POINT;
        encoder.converter = sws_getContext(target.width, target.height, AV_PIX_FMT_BGR0, target.width, target.height,
                                           encoder.choice->pixel_format, flags | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                           nullptr, nullptr, nullptr);
        if (!encoder.converter) return failed(AVERROR(EINVAL), "cannot convert the colours", error);
        if (encoder.choice->format == ExportFormat::mp4) {
            constexpr int full_range = 1, limited_range = 0, no_change = 0, unity = 1 << 16;
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            if (sws_setColorspaceDetails(encoder.converter, bt709, full_range, bt709, limited_range, no_change, unity,
                                         unity) < 0)
                return failed(AVERROR(EINVAL), "cannot convert the colours", error);
        }
    }
    return true;
}

// GIF says nothing of its pixels' shape (5:6 only as 53:64, which no viewer heeds).
static bool open_gif(const ExportTarget& target, std::string& error) {
    if (encoder.scaled) {
        encoder.colours.resize(size_t(target.width) * size_t(target.height));
        encoder.indices.resize(encoder.colours.size());
    }
    if (export_gif_open(target.path, target.width, target.height, error)) return true;
    error = "cannot open the file: " + error;
    return false;
}

bool export_encoder_open(const ExportTarget& target, std::string& error) {
    export_encoder_abandon();
    encoder.choice = &choice_of(target.format);
    encoder.width = target.width;
    encoder.height = target.height;
    encoder.scaled = target.width != screen_width || target.height != screen_height;
    if (encoder.scaled) area_scaler_build(encoder.scaler, target.width, target.height);
    bool opened = false;
    if (!encoder.choice->muxer) {
        opened = open_gif(target, error);
    } else {
        av_log_set_level(AV_LOG_ERROR);
        opened = open_output(target, error) && allocate_pictures(target, error);
    }
    if (!opened) export_encoder_abandon();
    return opened;
}

// (v << 2) | (v >> 4) takes the DAC's 6 bits to 8 with 63 full white, as the window does.
static uint32_t widen(uint8_t value) { return uint32_t(value << 2 | value >> 4); }

static void build_palette(const uint8_t* dac, uint32_t palette[256]) {
    for (int i = 0; i < 256; ++i)
        palette[i] = opaque | widen(dac[3 * i]) << 16 | widen(dac[3 * i + 1]) << 8 | widen(dac[3 * i + 2]);
}

// The picture in 32-bit colours at the output size, into rows pitch pixels apart.
static void draw_colours(const uint8_t* pixels, const uint32_t palette[256], uint32_t* out, size_t pitch) {
    if (encoder.scaled) {
        area_scaler_draw(encoder.scaler, pixels, palette, out, pitch);
        return;
    }
    for (int y = 0; y < screen_height; ++y, out += pitch, pixels += screen_width)
        for (int x = 0; x < screen_width; ++x) out[x] = palette[pixels[x]];
}

static int colour_distance(uint32_t a, uint32_t b) {
    int distance = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int difference = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        distance += difference * difference;
    }
    return distance;
}

// A scaled picture mixes colours on the boundaries of source pixels, more than one palette can
// hold: each output pixel takes the nearest colour of the frame's own palette, so that pixels
// inside a source pixel keep their colour exactly.
static void map_to_palette(const uint32_t palette[256], uint8_t* out, int linesize) {
    std::unordered_map<uint32_t, uint8_t> nearest;
    for (int i = 255; i >= 0; --i) nearest[palette[i]] = uint8_t(i);
    int width = encoder.width;
    for (int y = 0; y < encoder.height; ++y) {
        const uint32_t* row = encoder.colours.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            auto found = nearest.find(row[x]);
            if (found == nearest.end()) {
                int best = 0;
                auto best_distance = colour_distance(row[x], palette[0]);
                for (int i = 1; i < 256; ++i) {
                    auto distance = colour_distance(row[x], palette[i]);
                    if (distance < best_distance) {
                        best = i;
                        best_distance = distance;
                    }
                }
                found = nearest.emplace(row[x], uint8_t(best)).first;
            }
            out[size_t(y) * size_t(linesize) + size_t(x)] = found->second;
        }
    }
}

static void fill_frame(const uint8_t* pixels, const uint8_t* dac) {
    AVFrame* frame = encoder.frame;
    uint32_t palette[256];
    build_palette(dac, palette);
    switch (encoder.choice->pixel_format) {
        case AV_PIX_FMT_BGR0:
            draw_colours(pixels, palette, reinterpret_cast<uint32_t*>(frame->data[0]), size_t(frame->linesize[0] / 4));
            break;
        default: {
            draw_colours(pixels, palette, encoder.colours.data(), size_t(frame->width));
            const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(encoder.colours.data())};
            const int strides[1] = {frame->width * 4};
            sws_scale(encoder.converter, planes, strides, 0, frame->height, frame->data, frame->linesize);
        }
    }
}

// Packets as they come out of the encoder, with the holds of their pictures, into the file.
static bool write_packets(std::string& error) {
    for (;;) {
        int result = avcodec_receive_packet(encoder.codec, encoder.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) return failed(result, "cannot encode", error);
        auto hold = encoder.durations.find(encoder.packet->pts);
        if (hold != encoder.durations.end()) {
            encoder.packet->duration = hold->second;
            encoder.durations.erase(hold);
        }
        av_packet_rescale_ts(encoder.packet, encoder.codec->time_base, encoder.stream->time_base);
        encoder.packet->stream_index = encoder.stream->index;
        result = av_interleaved_write_frame(encoder.muxer, encoder.packet);
        if (result < 0) return failed(result, "cannot write", error);
    }
}

// A GIF delay is whole centiseconds: each change goes to the centisecond nearest its true time,
// so no change is ever more than half a centisecond off, however many frames come before it.
// A picture whose start and end round to the same centisecond is never seen in the file.
static void time_picture(int64_t first, int64_t end, int64_t& pts, int64_t& duration) {
    if (encoder.choice->format == ExportFormat::gif) {
        first = av_rescale_q(first, refresh_time_base, centisecond);
        end = av_rescale_q(end, refresh_time_base, centisecond);
    }
    pts = first;
    duration = end - first;
}

// The picture as entries of its own palette at the output size.
static const uint8_t* gif_indices(const uint8_t* pixels, const uint32_t palette[256]) {
    if (!encoder.scaled) return pixels;
    draw_colours(pixels, palette, encoder.colours.data(), size_t(encoder.width));
    map_to_palette(palette, encoder.indices.data(), encoder.width);
    return encoder.indices.data();
}

static bool add_to_gif(const uint8_t* pixels, const uint8_t* dac, int64_t centiseconds, std::string& error) {
    uint32_t palette[256];
    build_palette(dac, palette);
    if (export_gif_add(gif_indices(pixels, palette), palette, centiseconds, error)) return true;
    error = "cannot write: " + error;
    return false;
}

bool export_encoder_add(const uint8_t* pixels, const uint8_t* dac, int64_t first, int64_t end, std::string& error) {
    int64_t pts = 0, duration = 0;
    time_picture(first, end, pts, duration);
    if (duration <= 0) return true;
    if (encoder.choice->format == ExportFormat::gif) return add_to_gif(pixels, dac, duration, error);
    int result = av_frame_make_writable(encoder.frame);
    if (result < 0) return failed(result, "out of memory", error);
    fill_frame(pixels, dac);
    encoder.frame->pts = pts;
    encoder.durations[pts] = duration;
    encoder.last_duration = duration;
    result = avcodec_send_frame(encoder.codec, encoder.frame);
    if (result < 0) return failed(result, "cannot encode", error);
    return write_packets(error);
}

// The APNG muxer writes each frame's delay when the next frame comes, and the last one's at the
// end, where it would repeat the delay before it unless told the last picture's own hold: in
// seconds, as the others, the nearest fraction of two 16-bit terms (its fcTL chunk's).
static bool hold_last_apng_frame(std::string& error) {
    if (encoder.choice->format != ExportFormat::apng || encoder.last_duration <= 0) return true;
    AVRational hold{};
    av_reduce(&hold.num, &hold.den, encoder.last_duration * encoder.codec->time_base.num, encoder.codec->time_base.den,
              UINT16_MAX);
    int result = av_opt_set_q(encoder.muxer->priv_data, "final_delay", hold, 0);
    return result >= 0 || failed(result, "cannot write the file's end", error);
}

bool export_encoder_finish(std::string& error) {
    if (encoder.choice->format == ExportFormat::gif) {
        bool finished = export_gif_finish(error);
        if (!finished) error = "cannot write the file's end: " + error;
        export_encoder_abandon();
        return finished;
    }
    int result = avcodec_send_frame(encoder.codec, nullptr);
    if (result < 0) return failed(result, "cannot encode", error);
    if (!write_packets(error)) return false;
    if (!hold_last_apng_frame(error)) return false;
    result = av_write_trailer(encoder.muxer);
    if (result < 0) return failed(result, "cannot write the file's end", error);
    result = avio_closep(&encoder.muxer->pb);
    if (result < 0) return failed(result, "cannot write", error);
    export_encoder_abandon();
    return true;
}

void export_encoder_abandon() {
    export_gif_abandon();
    if (encoder.muxer && encoder.muxer->pb) avio_closep(&encoder.muxer->pb);
    avformat_free_context(encoder.muxer);
    avcodec_free_context(&encoder.codec);
    av_frame_free(&encoder.frame);
    av_packet_free(&encoder.packet);
    sws_freeContext(encoder.converter);
    encoder = {};
}
