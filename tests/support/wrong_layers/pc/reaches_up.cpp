// pc/ including the player: refused.
#include "pc/gateway.h"
#include "player/screen.h"
