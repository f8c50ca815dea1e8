#include "tests/support/frame_readers.h"

#include <cstdio>
#include <sstream>

#include "tests/support/process.h"

static std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Every frame as it comes, in the input's own time base: in ffmpeg's default one, two short
// frames of an APNG can fall on one tick and be reported.
static std::string ffmpeg_command(const std::string& path) {
    return "ffmpeg -v error -i " + quoted(path) + " -fps_mode passthrough -enc_time_base -1 -f rawvideo -pix_fmt rgb24 -";
}

// Debian's interpreter, which has Debian's python3-pil, whatever else is first on the path.
static const std::string read_frames = "/usr/bin/python3 " TAVRIN_READ_FRAMES " ";

// Whole frames of width x height pixels from what the command prints; a piece left over at the
// end is no frame.
static size_t each_frame_printed(const std::string& command, int width, int height, const FrameVisitor& visit) {
    size_t frame_bytes = size_t(width) * size_t(height) * 3, count = 0;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    RgbFrame frame(frame_bytes);
    while (frame_bytes && std::fread(frame.data(), 1, frame_bytes, pipe) == frame_bytes) {
        visit(frame);
        ++count;
    }
    pclose(pipe);
    return count;
}

static std::vector<RgbFrame> all_frames_printed(const std::string& command, int width, int height) {
    std::vector<RgbFrame> frames;
    each_frame_printed(command, width, height, [&](const RgbFrame& frame) { frames.push_back(frame); });
    return frames;
}

std::vector<RgbFrame> ffmpeg_frames(const std::string& path, int width, int height) {
    return all_frames_printed(ffmpeg_command(path), width, height);
}

std::vector<RgbFrame> imaging_library_frames(const std::string& path, int width, int height) {
    return all_frames_printed(read_frames + quoted(path), width, height);
}

std::vector<double> imaging_library_durations(const std::string& path) {
    std::istringstream lines(command_output(read_frames + "--durations " + quoted(path)));
    std::vector<double> durations;
    for (double duration; lines >> duration;) durations.push_back(duration);
    return durations;
}

std::string imaging_library_loop(const std::string& path) {
    std::string loop = command_output(read_frames + "--loop " + quoted(path));
    return loop.substr(0, loop.find('\n'));
}

std::vector<std::array<int, 4>> imaging_library_extents(const std::string& path) {
    std::istringstream lines(command_output(read_frames + "--extents " + quoted(path)));
    std::vector<std::array<int, 4>> extents;
    for (std::array<int, 4> extent{}; lines >> extent[0] >> extent[1] >> extent[2] >> extent[3];) extents.push_back(extent);
    return extents;
}

size_t ffmpeg_each_frame(const std::string& path, int width, int height, const FrameVisitor& visit) {
    return each_frame_printed(ffmpeg_command(path), width, height, visit);
}

size_t imaging_library_each_frame(const std::string& path, int width, int height, const FrameVisitor& visit) {
    return each_frame_printed(read_frames + quoted(path), width, height, visit);
}
