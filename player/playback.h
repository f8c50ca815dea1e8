#pragma once
#include <cstdint>

#include "fli/records.h"

// Plays an open animation whose frame 1 is on the screen: loops times from frame 2, each frame
// held for the header's speed in ticks, the keyboard polled before every record. 0 to stop all
// playing (Esc); 1 to go on (space, or every loop played). A failed seek back to frame 2 ends
// the program as a short read does.
int16_t play_animation(const char* name, const FliHeader* header, int32_t loops);
