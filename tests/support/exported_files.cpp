/*
 * Reads exported video files the way outside tools see them and checks them against what the
 * player shows. probe runs ffprobe twice, once for the first video stream's fields and once for
 * its packets' times, and expect_times compares those times, format by format, with a schedule
 * counted in VGA refreshes. The APNG helpers read fcTL and pHYs chunks straight from the file's
 * bytes. The picture helpers sample a scaled picture back to 320 x 200 and measure how far it is
 * from the wanted one.
 */
#include "tests/support/exported_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>

#include "tests/support/process.h"

constexpr int source_width = 320, source_height = 200;

// Wraps the path for the shell command line.
static std::string quoted(const std::string& path) { return "'" + path + "'"; }

// ffmpeg's GIF reader, as browsers do, takes a delay below 2 centiseconds for 10 unless asked
// not to: the file's own delays are what is read.
static std::string input_of(const std::string& path) {
    // Only a name ending in ".gif" gets the reader's option, so other formats are read with
    // ffprobe's defaults.
    bool gif = path.size() >= 4 && path.compare(path.size() - 4, 4, ".gif") == 0;
    return (gif ? "-min_delay 1 " : "") + quoted(path);
}

Probe probe(const std::string& path) {
    Probe probe;
    // The first pass gives key=value lines. Every key goes into stream, and width, height, aspect
    // and time base are also kept in their own fields.
    std::istringstream stream(command_output("ffprobe -v error -select_streams v:0 -show_entries stream "
                                             "-of default=noprint_wrappers=1 " + input_of(path)));
    for (std::string line; std::getline(stream, line);) {
        // A line without '=' gives the whole line as both key and value, because find returns npos
        // and npos + 1 wraps to 0.
        std::string key = line.substr(0, line.find('=')), value = line.substr(line.find('=') + 1);
        probe.stream[key] = value;
        if (key == "width") probe.width = std::stoi(value);
        if (key == "height") probe.height = std::stoi(value);
        if (key == "sample_aspect_ratio") probe.sample_aspect_ratio = value;
        if (key == "time_base") probe.time_base = value;
    }
    // The second pass prints one "pts,duration" line per packet of the same stream.
    std::istringstream packets(command_output("ffprobe -v error -select_streams v:0 -show_entries packet=pts,duration "
                                              "-of csv=print_section=0 " + input_of(path)));
    for (std::string line; std::getline(packets, line);) {
        size_t comma = line.find(',');
        probe.pts.push_back(std::stoll(line.substr(0, comma)));
        std::string duration = line.substr(comma + 1);
        // ffprobe prints N/A, or nothing, for a packet with no duration; both are stored as -1.
        probe.durations.push_back(duration.empty() || duration == "N/A" ? -1 : std::stoll(duration));
    }
    return probe;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Each PNG chunk of the file: its type and where its data starts.
static std::vector<std::pair<std::string, size_t>> png_chunks(const std::vector<uint8_t>& png) {
    std::vector<std::pair<std::string, size_t>> chunks;
    // Skips the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte type, the
    // data and a 4-byte CRC, so 12 + length bytes; a chunk cut short by the file's end stops the
    // walk.
    for (size_t at = 8; at + 12 <= png.size();) {
        size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
        if (at + 12 + length > png.size()) break;
        chunks.push_back({std::string(png.begin() + long(at + 4), png.begin() + long(at + 8)), at + 8});
        at += 12 + length;
    }
    return chunks;
}

// Reads count bytes, most significant first.
static int64_t big_endian(const std::vector<uint8_t>& bytes, size_t at, int count) {
    int64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[at + size_t(i)];
    return value;
}

std::vector<std::pair<int64_t, int64_t>> apng_delays(const std::string& path) {
    std::vector<uint8_t> png = file_bytes(path);
    std::vector<std::pair<int64_t, int64_t>> delays;
    // fcTL: sequence number, width, height, x, y (4 bytes each), then the delay's two halves.
    for (const auto& [type, data] : png_chunks(png))
        if (type == "fcTL") delays.push_back({big_endian(png, data + 20, 2), big_endian(png, data + 22, 2)});
    return delays;
}

std::pair<int64_t, int64_t> apng_pixels_per_unit(const std::string& path) {
    std::vector<uint8_t> png = file_bytes(path);
    for (const auto& [type, data] : png_chunks(png))
        if (type == "pHYs") return {big_endian(png, data, 4), big_endian(png, data + 4, 4)};
    return {0, 0};
}

// Centiseconds are refreshes x 100,000 / 70,086, written over 140,172 so that adding half of it
// rounds to the nearest. For example, 7 refreshes: 1,470,086 / 140,172 = 10.
int64_t nearest_centisecond(int64_t refreshes) { return (refreshes * 200'000 + 70'086) / 140'172; }

// At 70,086 refreshes per 1000 s, 70 refreshes last about 0.9988 s.
double seconds_of(int64_t refreshes) { return double(refreshes) * 1000.0 / 70'086.0; }

void expect_times(const std::string& format, const std::string& path, const Probe& probe, const Expected& expected) {
    size_t count = expected.refreshes.size();
    ASSERT_EQ(probe.pts.size(), count) << path;
    auto hold_of = [&](size_t j) {
        // A picture lasts until the next one starts; the last lasts until end_refresh.
        return (j + 1 < count ? expected.refreshes[j + 1] : expected.end_refresh) - expected.refreshes[j];
    };
    for (size_t j = 0; j < count; ++j) {
        int64_t refresh = expected.refreshes[j], hold = hold_of(j);
        if (format == "mp4") {
            EXPECT_EQ(probe.time_base, "1/35043");
            // The time base 1/35,043 makes each refresh exactly 500 ticks, so times are whole
            // numbers with no rounding.
            EXPECT_EQ(probe.pts[j], refresh * refresh_numerator) << "frame " << j;
            EXPECT_EQ(probe.durations[j], hold * refresh_numerator) << "frame " << j;
        } else if (format == "mkv") {
            // Whole milliseconds, each the nearest: within half of one.
            EXPECT_EQ(probe.time_base, "1/1000");
            EXPECT_LE(std::fabs(double(probe.pts[j]) - 1000 * seconds_of(refresh)), 0.5) << "frame " << j;
        } else if (format == "gif") {
            EXPECT_EQ(probe.time_base, "1/100");
            EXPECT_EQ(probe.pts[j], nearest_centisecond(refresh)) << "frame " << j;
            // Each duration is the difference of two rounded times, so every frame ends where the
            // next begins and rounding does not build up.
            EXPECT_EQ(probe.durations[j], nearest_centisecond(refresh + hold) - nearest_centisecond(refresh)) << "frame " << j;
        } else {
            // ffmpeg gives each delay in its own time base of 10 microseconds, to the nearest.
            EXPECT_EQ(probe.time_base, "1/100000");
            EXPECT_LE(std::fabs(double(probe.durations[j]) - 100'000 * seconds_of(hold)), 0.5) << "frame " << j;
        }
    }
    if (format == "apng") {
        std::vector<std::pair<int64_t, int64_t>> delays = apng_delays(path);
        ASSERT_EQ(delays.size(), count);
        // Cross-multiplying keeps the check in exact integers: num / den = hold x 500 / 35,043
        // holds exactly when num x 35,043 = den x 500 x hold.
        for (size_t j = 0; j < count; ++j)  // num / den == hold x 500 / 35,043 exactly
            EXPECT_EQ(delays[j].first * refresh_denominator, delays[j].second * refresh_numerator * hold_of(j)) << "frame " << j;
    }
}

void expect_shareable_h264(const Probe& probed) {
    std::map<std::string, std::string> wanted = {
        {"codec_name", "h264"},     {"profile", "High"},          {"pix_fmt", "yuv420p"},
        {"color_range", "tv"},      {"color_space", "bt709"},     {"color_transfer", "bt709"},
        {"color_primaries", "bt709"}, {"time_base", "1/35043"},
    };
    // A field ffprobe did not print compares as "", so its absence fails with the key named.
    for (const auto& [key, value] : wanted) EXPECT_EQ(probed.stream.count(key) ? probed.stream.at(key) : "", value) << key;
}

Rgb at_source_centres(const Rgb& picture, int width, int height) {
    Rgb out;
    out.reserve(size_t(source_width) * source_height * 3);
    for (int y = 0; y < source_height; ++y)
        for (int x = 0; x < source_width; ++x) {
            // Source pixel x maps to column (2x + 1) x width / 640, rounded down, which is its
            // centre. For example, at width 640, x = 0 gives column 1, the second of its two
            // columns.
            size_t at = (size_t((2 * y + 1) * height / (2 * source_height)) * size_t(width) +
                         size_t((2 * x + 1) * width / (2 * source_width))) * 3;
            out.insert(out.end(), picture.begin() + long(at), picture.begin() + long(at + 3));
        }
    return out;
}

std::string beyond_mean_error(const Rgb& shown, const Rgb& wanted, double bound) {
    if (shown.size() != wanted.size()) return "a picture of another size";
    std::vector<int> errors;
    errors.reserve(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) errors.push_back(std::abs(int(shown[i]) - int(wanted[i])));
    double mean = double(std::accumulate(errors.begin(), errors.end(), int64_t(0))) / double(errors.size());
    if (mean <= bound) return "";
    // Only the element at the 99th percentile is put in its sorted place, which is all the report
    // needs.
    std::nth_element(errors.begin(), errors.begin() + long(errors.size() * 99 / 100), errors.end());
    return "mean error " + std::to_string(mean) + ", 99th percentile " + std::to_string(errors[errors.size() * 99 / 100]);
}

std::string picture_difference(const Rgb& shown, const Rgb& wanted) {
    if (shown == wanted) return "";
    if (shown.size() != wanted.size()) return "a picture of another size";
    int pixels = 0, largest = 0;
    for (size_t p = 0; p < shown.size(); p += 3) {
        int here = 0;
        // A pixel's difference is that of its channel that differs most; pixels counts those with
        // any difference.
        for (size_t c = p; c < p + 3; ++c) here = std::max(here, std::abs(int(shown[c]) - int(wanted[c])));
        pixels += here > 0;
        largest = std::max(largest, here);
    }
    if (pixels == 0) return "";
    return std::to_string(pixels) + " pixels differ, by up to " + std::to_string(largest) + " levels";
}
