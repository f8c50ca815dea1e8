#include "player/string_copy.h"

#include <cstddef>
#include <cstring>

#include "player/fatal.h"
#include "player/heap.h"

// A text longer than a 16-bit size can hold cannot be copied: the heap could never give it.
char* dup_string(const char* text) {
    size_t length = std::strlen(text);
    if (length >= 0xFFFF) fatal_error("Out of Memory");
    auto copy = static_cast<char*>(alloc_or_die(uint16_t(length + 1)));
    std::memcpy(copy, text, length + 1);
    return copy;
}
