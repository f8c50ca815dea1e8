#pragma once
#include "machine/front_end.h"

// Started from its desktop entry (a file manager's double click), the program has no terminal
// and its messages would reach nobody. Then each message it prints to standard output is also
// shown in a message box, the window its parent while there is one: at the next look at host
// events, or before the program ends. A line already shown once is not shown again.

// The desktop entry's Exec sets this variable to 1.
constexpr const char* desktop_entry_variable = "TAVRIN_DESKTOP_ENTRY";

// The real main(), before booting: when the variable is set and standard output is not a
// terminal, standard output is replaced by one that writes through to it and gathers what is
// written, and the front end to boot with shows what was gathered; otherwise front_end itself.
const FrontEnd* desktop_messages_front_end(const FrontEnd* front_end);
