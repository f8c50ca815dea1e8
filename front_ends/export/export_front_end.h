#pragma once
#include <cstdint>
#include <string>

#include "machine/front_end.h"

// The exporter's screen, on the simulated clock: the loops that the loop recorder
// (front_ends/common/loop_recorder.h) takes from the machine go to the encoder
// (front_ends/export/export_encoder.h), each picture with the refreshes it stays on screen, and a
// terminal gets a progress bar.
extern const FrontEnd export_front_end;

struct ExportPlan {
    int loops;          // of the animation's frames 1 to N
    bool progress_bar;  // redrawn on standard error
    std::string output_name;  // for messages
};

// After machine_boot and export_encoder_open: the loop recorder started on the plan's loops.
void export_front_end_start(const ExportPlan& plan);
// Whether the loops have all been shown.
bool export_front_end_reached_end();
// Once the end is reached: the last picture with its hold. A file that cannot be written ends
// the program (exit_program) with status 2.
void export_front_end_encode_last();
