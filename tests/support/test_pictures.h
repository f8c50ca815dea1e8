#pragma once
#include <vector>

#include "tools/fli_writer.h"

// Pictures that differ from frame to frame and from pattern to pattern, with every 6-bit
// colour value in use somewhere: what the screenshot tests of the window and of the page compare
// against.
std::vector<WriterFrame> test_pictures(int count, int pattern);

// The VGA BIOS's default 256-colour palette as its documentation describes it, built here from
// its structure apart from the stand-in's table: what mode 13h shows until a file sets colours.
Bytes documented_bios_palette();
// One frame whose record has no colour chunk: 16 x 16 blocks of 20 x 12 pixels, entry 16 * row +
// column in each, between black bands of 4 rows above and below. It shows the BIOS's palette.
WriterFrame bios_palette_picture();
Bytes bios_palette_file();
