#pragma once
#include <cstdint>
#include <string>

// The exporter's .mkv: lossless FFV1 (front_ends/export/export_ffv1.h) in Matroska
// (front_ends/export/export_matroska.h). Pictures are coded on threads of their own, one picture
// to a thread, while the player makes the next ones, and written in order; a slice whose pixels
// are the picture before's is not coded again. One file at a time in a process.

struct MkvTarget {
    std::string path;
    int width, height;
    bool vga_pixels;  // 320 x 200 shown at 4:3 (pixels 5:6); else square pixels
};

bool export_mkv_open(const MkvTarget& target, std::string& error);
// One picture, width x height pixels 0x00RRGGBB (the top byte is ignored), shown from
// `milliseconds` on; pictures come in time order. The pixels are copied.
bool export_mkv_add(const uint32_t* pixels, int64_t milliseconds, std::string& error);
// The last picture ends at `end_milliseconds`; the file is whole once this returns true.
bool export_mkv_finish(int64_t end_milliseconds, std::string& error);
// Stops the coding and closes the file without finishing it; the caller removes it.
void export_mkv_abandon();
