#pragma once
#include <cstdint>
#include <string>

// The exporter's GIF file, written here rather than by libavcodec, so that every frame shows
// exactly the colours it is given. Each frame after the first is the rectangle of pixels whose
// COLOUR changed (its palette may have changed while its indices did not), with a table of the
// colours it writes (each colour once, however many entries repeat it) unless the first frame's
// table holds them all. Pixels inside the rectangle that keep their colour are left transparent
// through a place in the table that no changed pixel takes, where enough of them keep it to pay,
// and are otherwise written as they are. Nothing is disposed of between frames, and the file
// loops for ever. One file at a time in a process.

bool export_gif_open(const std::string& path, int width, int height, std::string& error);
// One picture: width x height palette indices, rows top to bottom, and its 256 colours as
// 0x00RRGGBB (the top byte is ignored), shown for `centiseconds` (at least 1). Pictures come in
// order.
bool export_gif_add(const uint8_t* indices, const uint32_t* palette, int64_t centiseconds, std::string& error);
// Writes the file's end; the file is whole once this returns true.
bool export_gif_finish(std::string& error);
// Closes the file without finishing it; the caller removes it.
void export_gif_abandon();
