// A decoder that reaches past pc/ into the stand-in: the layer check refuses it.
#include "fli/records.h"
#include "machine/memory.h"
#include "pc/display.h"
