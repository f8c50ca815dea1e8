#pragma once
#include <cstdint>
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
