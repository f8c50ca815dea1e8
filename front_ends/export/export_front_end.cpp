/*
 * Runs an export on the simulated clock. export_front_end_start resets the shared run state and
 * starts the loop recorder with encode_picture and draw_progress as its callbacks. Each picture
 * goes to export_encoder_add, and a failed write ends the progress line and the program with
 * status 2.
 */
#include "front_ends/export/export_front_end.h"

#include <cstdio>
#include <string>

#include "front_ends/common/loop_recorder.h"
#include "front_ends/export/export_encoder.h"
#include "machine/exit.h"

constexpr int progress_bar_cells = 30;
constexpr int exit_cannot_write = 2;

struct ExportRun {
    ExportPlan plan;
    int drawn_percent = -1;
    bool bar_on_screen = false;
};

static ExportRun run;

// Frames done of frames to do, the lead-in before the recording too.
static void draw_progress(int64_t done, int64_t to_do) {
    if (!run.plan.progress_bar) return;
    // Redraws only when the whole percent changes: 150 then 151 of 1000 both give 15.
    int percent = int(done * 100 / to_do);
    if (percent == run.drawn_percent) return;
    run.drawn_percent = percent;
    // With 30 cells, 150 of 1000 fills 4.
    int filled = int(done * progress_bar_cells / to_do);
    std::string bar = std::string(size_t(filled), '#') + std::string(size_t(progress_bar_cells - filled), ' ');
    std::fprintf(stderr, "\r[%s] %lld/%lld frames", bar.c_str(), static_cast<long long>(done),
                 static_cast<long long>(to_do));
    std::fflush(stderr);
    run.bar_on_screen = true;
}

static void end_progress_line() {
    // Ends the bar's line once, so later messages start on a fresh line.
    if (run.bar_on_screen) std::fputc('\n', stderr);
    run.bar_on_screen = false;
}

[[noreturn]] static void fail_to_write(const std::string& error) {
    end_progress_line();
    std::fprintf(stderr, "tavrin-export: cannot write %s: %s\n", run.plan.output_name.c_str(), error.c_str());
    exit_program(exit_cannot_write);
}

static void encode_picture(const uint8_t* pixels, const uint8_t* dac, int64_t first, int64_t end) {
    std::string error;
    if (!export_encoder_add(pixels, dac, first, end, error)) fail_to_write(error);
}

static bool export_open_window() { return true; }

static void export_close_window() { end_progress_line(); }

const FrontEnd export_front_end = {export_open_window, export_close_window, loop_recorder_present,
                                   loop_recorder_pump_events};

void export_front_end_start(const ExportPlan& plan) {
    // Resets drawn_percent to -1, so the first call always draws.
    run = {};
    run.plan = plan;
    loop_recorder_start({LoopStart::loop_back, plan.loops, encode_picture, nullptr, draw_progress});
}

bool export_front_end_reached_end() { return loop_recorder_reached_end(); }

void export_front_end_encode_last() {
    loop_recorder_finish();
    end_progress_line();
}
