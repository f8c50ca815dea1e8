// The stand-in reaching a front end: refused.
#include "front_ends/common/pc_keys.h"
#include "machine/keyboard.h"
