#pragma once
#include "machine/front_end.h"

// The window: 320 x 200 at 4:3 by sharp area scaling, letterboxed, in any pixel format SDL can
// convert into; decorations included, it fits the usable desktop and is centred on it. F11 and
// Alt+Enter (either Enter) toggle full screen; keys go to the keyboard buffer; closing the window
// ends the program; a display lost ends it with one line on standard error.
extern const FrontEnd sdl_front_end;

struct SDL_Window;
// The window while mode 13h is on, else null: the parent of message boxes.
SDL_Window* sdl_front_end_window();
