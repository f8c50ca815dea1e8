#pragma once
#include "machine/front_end.h"

// The window: 320 x 200 at 4:3, nearest-neighbour, letterboxed; F11 and Alt+Enter toggle full
// screen; keys go to the keyboard buffer; closing the window ends the program.
extern const FrontEnd sdl_front_end;

struct SDL_Window;
// The window while mode 13h is on, else null: the parent of message boxes.
SDL_Window* sdl_front_end_window();
