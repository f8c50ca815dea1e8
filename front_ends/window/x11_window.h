#pragma once
#include <SDL2/SDL.h>

// What SDL's X11 driver keeps to itself: the window's real size, whether a window manager runs,
// and a connection lost or a window destroyed from outside, which Xlib would otherwise answer
// with an error dump of its own. Through the libX11 that SDL itself loaded; when SDL drives no X
// server, attaching does nothing and the questions answer false.

// Told why the display is gone; it must not return (Xlib cannot go on).
using DisplayGone = void (*)(const char* why);

// From when the window exists until SDL has let go of the display.
void x11_window_attach(SDL_Window* window, DisplayGone on_gone);
void x11_window_detach();

// The size the X server gives the window, which SDL does not always know.
bool x11_window_size(int& width, int& height);
bool x11_window_manager_running();
