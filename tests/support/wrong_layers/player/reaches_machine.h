#pragma once
// The player including a stand-in header: refused.
#include "fli/picture.h"
#include "machine/cpu.h"
