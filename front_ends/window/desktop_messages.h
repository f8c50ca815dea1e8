#pragma once
#include "machine/front_end.h"

// Started from its desktop entry (a file manager's double click), the program has no terminal
// and its messages would reach nobody. Then each message it prints to standard output is also
// shown in a message box, the window its parent while there is one: at the next look at host
// events, or before the program ends. A line already shown once is not shown again.

// The desktop entry's Exec passes this as the first argument, before the files. The player takes
// no options: the process's main takes it off first.
constexpr const char* desktop_entry_option = "--desktop-entry";

// The real main(), before booting: whether the desktop entry started the process. When it did,
// its option is taken out of argv (argc one less, the rest moved down, the null end kept).
bool desktop_messages_take_entry_option(int& argc, char** argv);

// The real main(), before booting: for a start from the desktop entry with standard output not a
// terminal, standard output is replaced by one that writes through to it and gathers what is
// written, and the front end to boot with shows what was gathered; otherwise front_end itself.
const FrontEnd* desktop_messages_front_end(const FrontEnd* front_end, bool from_desktop_entry);
