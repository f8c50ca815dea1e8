// The stand-in including the program's platform layer: refused.
#include "machine/cpu.h"
#include "pc/gateway.h"
