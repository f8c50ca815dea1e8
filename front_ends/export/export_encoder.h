#pragma once
#include <cstdint>
#include <string>

// The exporter's file: pictures of the machine's screen, written by our own writers (.mkv, .gif)
// or through libavcodec and libavformat (.mp4, .apng). One file at a time in a process.
enum class ExportFormat { mkv, mp4, gif, apng };

// The format an output name asks for by its extension; false for one the exporter cannot write.
bool export_encoder_format_of(const std::string& path, ExportFormat& format);

// Whether the format is written through libav (front_ends/export/export_libav.h).
bool export_encoder_needs_libav(ExportFormat format);

struct ExportTarget {
    std::string path;  // written as it is named; the format does not come from this name
    ExportFormat format;
    int width, height;  // 320 x 200 keeps the VGA's pixels, shown 5:6 where the format can say so
};

// Opens the file and writes its header; false with the reason in error.
bool export_encoder_open(const ExportTarget& target, std::string& error);
// One picture (64,000 indices, 768 6-bit DAC values) on screen from refresh `first` until
// refresh `end`, both counted from the refresh that first showed frame 1. Pictures come in
// time order.
bool export_encoder_add(const uint8_t* pixels, const uint8_t* dac, int64_t first, int64_t end,
                        std::string& error);
// Drains the encoder and writes the trailer; the file is whole once this returns true.
bool export_encoder_finish(std::string& error);
// Closes whatever is open without finishing it; the caller removes the file.
void export_encoder_abandon();
