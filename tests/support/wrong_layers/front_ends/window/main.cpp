// A front end's main may run the program: allowed.
#include "machine/machine.h"
#include "player/playlist.h"
