#pragma once
#include <cstdint>

// What the program shows of an animation on the simulated clock, for the front ends that record
// the screen (the exporter, the thumbnailer). The recorder watches the program's reads: the file
// header's frame count, and each frame record, to know the refresh from which each record's frame
// shows. It takes what the refresh hands over (the picture and DAC at scan-out; identical
// consecutive pictures are handed over once) and hands it to the sinks the front end gives:
// pictures with their holds in display refreshes (the exporter's encoder), frames as they are
// first shown (the thumbnailer's choice). When the recording ends the recorder presses Esc, and
// the program ends as it does for a person, before it reads another record.

enum class LoopStart {
    // At the refresh that first shows frame 1: the program's first pass.
    first_pass,
    // At the refresh that shows frame 1 again after the first pass, where every frame has its own
    // hold (frame 1 first shows only until frame 2 is read). The recording ends where frame 1
    // would show after the last loop, so the loop-back frame is never a frame of its own.
    loop_back,
};

// One picture (64,000 indices, 768 6-bit DAC values) on screen from refresh `first` until refresh
// `end`, both counted from the refresh that showed frame 1 at the recording's start. Pictures come
// in time order, each once its hold has ended.
using LoopPictureSink = void (*)(const uint8_t* pixels, const uint8_t* dac, int64_t first, int64_t end);

// A frame at the first refresh that shows it, with the picture that refresh hands over. A frame
// the program replaced before any refresh showed it is passed over.
struct LoopFrame {
    const uint8_t* pixels;  // 64,000 indices
    const uint8_t* dac;     // 768 6-bit values
    int64_t number;         // from 1, counted from the recording's start
    bool last;              // the last frame of the loops recorded, or past it
};
// True ends the recording at this refresh.
using LoopFrameSink = bool (*)(const LoopFrame& frame);

// Frame records read of those to read, the lead-in before the recording included.
using LoopProgressSink = void (*)(int64_t done, int64_t to_do);

struct LoopRecording {
    LoopStart start;
    int loops;  // of the animation's frames 1 to N
    LoopPictureSink picture;    // may be null
    LoopFrameSink frame;        // may be null
    LoopProgressSink progress;  // may be null
};

// After machine_boot: watches the program's reads to follow its frame records.
void loop_recorder_start(const LoopRecording& recording);
// The front end's present and pump_events hand over to these.
void loop_recorder_present(const uint8_t* pixels, const uint8_t* dac, int64_t time_ns);
void loop_recorder_pump_events();
// Whether the recording has ended (and Esc been pressed).
bool loop_recorder_reached_end();
// Once the end is reached: the last picture with its hold, and the progress complete.
void loop_recorder_finish();
