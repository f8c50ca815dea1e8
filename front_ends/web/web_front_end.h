#pragma once
#include "machine/front_end.h"

// The page's canvas (front_ends/web/page.js): each refresh's picture drawn at the canvas's size in
// device pixels by sharp area scaling, and again when that size changes; keys from the page as
// what the PC keyboard sends; the page asking for another run ends the program as closing the
// window does.
extern const FrontEnd web_front_end;

// After machine_boot: each key code the program takes from the BIOS goes to the page's record,
// which its tests read.
void web_front_end_start();
