#pragma once
#include <cstdint>
#include <string>

#include "machine/front_end.h"

// The exporter's screen, on the simulated clock: every picture the machine hands over goes to
// the encoder (front_ends/export/export_encoder.h) with the refreshes it stays on screen, from the one that
// first shows frame 1 until the one where frame 1 would show again after the last loop. Then it
// presses Esc, and the program ends as it does for a person.
extern const FrontEnd export_front_end;

struct ExportPlan {
    int loops;          // of the animation's frames 1 to N
    bool progress_bar;  // redrawn on standard error
    std::string output_name;  // for messages
};

// After machine_boot and encoder_open: watches the program's reads to count its frame records.
void export_front_end_start(const ExportPlan& plan);
// Whether the loops have all been shown.
bool export_reached_end();
// Once the end is reached: the last picture with its hold. A file that cannot be written ends
// the program (exit_program) with status 2.
void export_encode_last();
