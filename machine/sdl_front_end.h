#pragma once
#include "machine/front_end.h"

// The window: 320 x 200 at 4:3 by sharp area scaling, letterboxed; F11 and Alt+Enter toggle full
// screen; keys go to the keyboard buffer; closing the window ends the program.
extern const FrontEnd sdl_front_end;
