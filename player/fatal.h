#pragma once

// The one way out when the player cannot go on: screen closed, message and a newline on
// standard output, status 255.
[[noreturn]] void fatal_error(const char* message);
// As fatal_error, with name put in for the format's %s; the whole name, however long.
[[noreturn]] void fatal_error_with_name(const char* format, const char* name);
[[noreturn]] void fail_short_read(const char* name);
