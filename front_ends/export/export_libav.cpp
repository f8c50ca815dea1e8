#include "front_ends/export/export_libav.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <map>
#include <numeric>

#include "machine/vga.h"

// One refresh of the VGA, 1000 / 70,086 s, in lowest terms: every picture changes on one.
constexpr int64_t refresh_terms_divisor = std::gcd(int64_t(1000), refresh_millihertz);
constexpr AVRational refresh_time_base{int(1000 / refresh_terms_divisor), int(refresh_millihertz / refresh_terms_divisor)};
// 320 x 200 fills a 4:3 screen: each VGA pixel is 6/5 as tall as it is wide.
constexpr AVRational vga_pixel_aspect{5, 6};
constexpr AVRational square_pixels{1, 1};

const bool export_libav_linked = true;

struct FormatChoice {
    ExportFormat format;
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixel_format;
};

// mp4 is what phones and browsers decode, 4:2:0 (one colour to each 2 x 2 pixels, so it is made
// at three times the VGA's width, where a VGA pixel covers 3 x 3.6 of them); apng is 24-bit RGB.
static constexpr FormatChoice format_choices[] = {
    {ExportFormat::mp4, "mp4", "libx264", AV_PIX_FMT_YUV420P},
    {ExportFormat::apng, "apng", "apng", AV_PIX_FMT_RGB24},
};

struct Encoder {
    const FormatChoice* choice = nullptr;
    AVFormatContext* muxer = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* converter = nullptr;  // 32-bit colours to the encoder's pixels
    bool scaled = false;
    std::map<int64_t, int64_t> durations;  // by pts in the codec's time base, until its packet is out
    int64_t last_duration = 0;             // the latest picture's, in the codec's time base
};

static Encoder encoder;

void export_libav_hand_over(char**, std::string& error) { error = "this program writes every format itself"; }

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
// out in their own order and the last one keeps its hold. APNG keeps the encoder's unfiltered rows: flat pixel art packs smaller so, and fastest.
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
    {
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

bool export_libav_open(const ExportTarget& target, std::string& error) {
    export_libav_abandon();
    for (const FormatChoice& choice : format_choices)
        if (choice.format == target.format) encoder.choice = &choice;
    if (!encoder.choice) {
        error = "not a format written through libav";
        return false;
    }
    encoder.scaled = target.width != screen_width || target.height != screen_height;
    av_log_set_level(AV_LOG_ERROR);
    bool opened = open_output(target, error) && allocate_pictures(target, error);
    if (!opened) export_libav_abandon();
    return opened;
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

bool export_libav_add(const uint32_t* colours, int64_t first, int64_t end, std::string& error) {
    int result = av_frame_make_writable(encoder.frame);
    if (result < 0) return failed(result, "out of memory", error);
    const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(colours)};
    const int strides[1] = {encoder.frame->width * 4};
    sws_scale(encoder.converter, planes, strides, 0, encoder.frame->height, encoder.frame->data, encoder.frame->linesize);
    encoder.frame->pts = first;
    encoder.durations[first] = end - first;
    encoder.last_duration = end - first;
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

bool export_libav_finish(std::string& error) {
    int result = avcodec_send_frame(encoder.codec, nullptr);
    if (result < 0) return failed(result, "cannot encode", error);
    if (!write_packets(error)) return false;
    if (!hold_last_apng_frame(error)) return false;
    result = av_write_trailer(encoder.muxer);
    if (result < 0) return failed(result, "cannot write the file's end", error);
    result = avio_closep(&encoder.muxer->pb);
    if (result < 0) return failed(result, "cannot write", error);
    export_libav_abandon();
    return true;
}

void export_libav_abandon() {
    if (encoder.muxer && encoder.muxer->pb) avio_closep(&encoder.muxer->pb);
    avformat_free_context(encoder.muxer);
    avcodec_free_context(&encoder.codec);
    av_frame_free(&encoder.frame);
    av_packet_free(&encoder.packet);
    sws_freeContext(encoder.converter);
    encoder = {};
}
