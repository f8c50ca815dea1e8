#pragma once
#include <cstdint>
#include <string>

#include "front_ends/export/export_encoder.h"

// The formats written through libavcodec and libavformat, .mp4 and .apng. Only
// tavrin-export-libav links those libraries: loading them takes longer than exporting a short
// animation, so tavrin-export, which writes .mkv and .gif itself, hands a run that asks for
// either of the other two over to tavrin-export-libav whole.

// Whether this program links libav.
extern const bool export_libav_linked;
// Runs tavrin-export-libav (beside this program, or where it is installed) in this process's
// place, with the same arguments; returns only when it cannot, with the reason.
void export_libav_hand_over(char** argv, std::string& error);

bool export_libav_open(const ExportTarget& target, std::string& error);
// One picture, the target's width x height pixels 0x00RRGGBB, on screen from refresh `first`
// until refresh `end`.
bool export_libav_add(const uint32_t* colours, int64_t first, int64_t end, std::string& error);
bool export_libav_finish(std::string& error);
void export_libav_abandon();
