#pragma once

// A copy of text on the heap, its terminator included; "Out of Memory" ends the program.
char* dup_string(const char* text);
