#include "tests/support/frame_readers.h"

#include <sstream>

#include "tests/support/process.h"

static std::string quoted(const std::string& path) { return "'" + path + "'"; }

static std::vector<RgbFrame> split_frames(const std::string& raw, int width, int height) {
    size_t frame_bytes = size_t(width) * size_t(height) * 3;
    std::vector<RgbFrame> frames;
    for (size_t at = 0; frame_bytes && at + frame_bytes <= raw.size(); at += frame_bytes)
        frames.emplace_back(raw.begin() + long(at), raw.begin() + long(at + frame_bytes));
    return frames;
}

std::vector<RgbFrame> ffmpeg_frames(const std::string& path, int width, int height) {
    return split_frames(
        command_output("ffmpeg -v error -i " + quoted(path) + " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -"),
        width, height);
}

// Debian's interpreter, which has Debian's python3-pil, whatever else is first on the path.
static const std::string read_frames = "/usr/bin/python3 " TAVRIN_READ_FRAMES " ";

std::vector<RgbFrame> imaging_library_frames(const std::string& path, int width, int height) {
    return split_frames(command_output(read_frames + quoted(path)), width, height);
}

std::vector<double> imaging_library_durations(const std::string& path) {
    std::istringstream lines(command_output(read_frames + "--durations " + quoted(path)));
    std::vector<double> durations;
    for (double duration; lines >> duration;) durations.push_back(duration);
    return durations;
}
