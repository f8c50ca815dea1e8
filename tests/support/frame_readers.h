#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The frames of an exported file as decoders that share no code with ours read them: each frame
// 24-bit RGB, rows top to bottom, width x height pixels.
using RgbFrame = std::vector<uint8_t>;

// ffmpeg: every frame it decodes, none dropped or repeated.
std::vector<RgbFrame> ffmpeg_frames(const std::string& path, int width, int height);
// Python's imaging library (Debian's python3-pil), which shares no code with libav: GIF and APNG.
std::vector<RgbFrame> imaging_library_frames(const std::string& path, int width, int height);
// Each frame's duration as the imaging library reads it, in milliseconds.
std::vector<double> imaging_library_durations(const std::string& path);
// How many times the file asks to be played as the imaging library reads it: "0" for ever,
// "none" when it does not say.
std::string imaging_library_loop(const std::string& path);
// The rectangle each frame of a GIF stores, as the imaging library reads it: left, top, right,
// bottom, the last two past its last pixels.
std::vector<std::array<int, 4>> imaging_library_extents(const std::string& path);

// The same frames handed over one at a time as they are decoded, none kept: for files of
// thousands of frames. The number of frames.
using FrameVisitor = std::function<void(const RgbFrame&)>;
size_t ffmpeg_each_frame(const std::string& path, int width, int height, const FrameVisitor& visit);
size_t imaging_library_each_frame(const std::string& path, int width, int height, const FrameVisitor& visit);
