#pragma once
#include <cstdint>

// The loops of an animation as the program shows them on the simulated clock: each picture with
// its hold in display refreshes, handed to a sink that the front end gives (the exporter's
// encoder). The recorder watches the program's reads to count its frame records against the
// header's frame count. The recording starts at the refresh that shows frame 1 again after the
// program's first pass and ends at the one where frame 1 would show again after the last loop,
// so the loop-back frame is never a frame of its own; then the recorder presses Esc, and the
// program ends as it does for a person.

// One picture (64,000 indices, 768 6-bit DAC values) on screen from refresh `first` until refresh
// `end`, both counted from the refresh that first showed frame 1. Pictures come in time order.
using LoopPictureSink = void (*)(const uint8_t* pixels, const uint8_t* dac, int64_t first, int64_t end);
// Frame records read of those to read, the lead-in before the recording included.
using LoopProgressSink = void (*)(int64_t done, int64_t to_do);

struct LoopRecording {
    int loops;  // of the animation's frames 1 to N
    LoopPictureSink picture;
    LoopProgressSink progress;  // may be null
};

// After machine_boot: watches the program's reads to count its frame records.
void loop_recorder_start(const LoopRecording& recording);
// The front end's present and pump_events hand over to these.
void loop_recorder_present(const uint8_t* pixels, const uint8_t* dac, int64_t time_ns);
void loop_recorder_pump_events();
// Whether the loops have all been shown.
bool loop_recorder_reached_end();
// Once the end is reached: the last picture with its hold, and the progress complete.
void loop_recorder_finish();
