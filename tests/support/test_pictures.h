#pragma once
#include <vector>

#include "tools/fli_writer.h"

// Pictures that differ from frame to frame and from pattern to pattern, with every 6-bit
// colour value in use somewhere: what the screenshot tests of the window and of the page compare
// against.
std::vector<WriterFrame> test_pictures(int count, int pattern);
