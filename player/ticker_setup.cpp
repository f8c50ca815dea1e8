/*
 * Records whether the ticker was installed, so stop_ticker restores only a vector that was saved.
 */
#include "player/ticker_setup.h"

#include "pc/ticker.h"

bool ticker_installed = false;

void start_ticker() {
    ticker_install();
    ticker_accelerate();
    ticker_installed = true;
}

void stop_ticker() {
    if (ticker_installed) ticker_restore();
}

void ticker_setup_reset() { ticker_installed = false; }
