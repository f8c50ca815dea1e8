#pragma once

// The playback ticker taken on by open_screen and given back by close_screen.

extern bool ticker_installed;

// Installs the ticker and at once speeds the timer up.
void start_ticker();
// The timer and its vector as they were; only once start_ticker has run.
void stop_ticker();

// As at program start, for a program started again in the same process.
void ticker_setup_reset();
