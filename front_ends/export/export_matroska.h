#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A Matroska file of one video track of key frames, in milliseconds, written here rather than by
// libavformat: the track's codec given by its FourCC with its extradata (the Video for Windows
// mapping every Matroska reader knows), clusters of blocks, and at the end the cues (where each
// cluster starts), the duration and the sizes, written into the places kept for them. One file
// at a time in a process.

struct MatroskaTrack {
    int width, height;
    bool four_by_three;  // shown at 4:3 whatever its pixels; else its pixels are square
    char four_cc[4];
    int bits_per_pixel;
    std::vector<uint8_t> extradata;
};

bool export_matroska_open(const std::string& path, const MatroskaTrack& track, std::string& error);
// A frame that starts at `milliseconds`; frames come in time order.
bool export_matroska_add(const uint8_t* bytes, size_t size, int64_t milliseconds, std::string& error);
// The last frame ends at `end_milliseconds`; the file is whole once this returns true.
bool export_matroska_finish(int64_t end_milliseconds, std::string& error);
// Closes the file without finishing it; the caller removes it.
void export_matroska_abandon();
