// Plays a generated animation on the real clock through the recording front end and reports how
// well the holds keep to speed x 14.216 ms: the mean hold, the largest lateness and the share of
// holds more than one refresh (14.27 ms) late.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_content.h"
#include "front_ends/recording/recording_front_end.h"
#include "machine/clock.h"
#include "machine/key_buffer.h"
#include "machine/machine.h"
#include "player/playlist.h"

constexpr int16_t speed = 3;
constexpr int frame_count = 40;
constexpr double tick_ms = 16'962.0 / 1'193'182.0 * 1000;
constexpr double refresh_ms = 1000 / 70.086;
constexpr int64_t run_ns = 10'000'000'000;

// The refresh that first showed each frame, and when the machine handed it to the front end.
static std::vector<int64_t> shown_at, handed_at;

static void timing_present(const uint8_t* pixels, const uint8_t* dac, int64_t time_ns) {
    shown_at.push_back(time_ns);
    handed_at.push_back(clock_now());
    recording_front_end.present(pixels, dac, time_ns);
}

static const FrontEnd timing_front_end = {recording_front_end.open_window, recording_front_end.close_window,
                                          timing_present, recording_front_end.pump_events};

int main() {
    std::string path = (std::filesystem::temp_directory_path() / "tavrin_pacing_bench.fli").string();
    write_file(path, encode_fli(panning_photo_frames(frame_count), speed));
    recording_front_end_reset();
    recording_front_end_keep_last_only(true);
    recording_front_end_press_key_at(run_ns, key_code_escape);  // when the run's time is up
    machine_boot({ClockKind::real, &timing_front_end});
    std::vector<char*> argv{const_cast<char*>("tavrin"), path.data()};
    player::main(int(argv.size()), argv.data());
    std::filesystem::remove(path);

    double target_ms = speed * tick_ms, sum = 0, latest = 0, latest_handing_ms = 0;
    int late = 0, holds = 0;
    // Past the blank screen, frame 1's short first showing and frame 2, whose hold takes in the
    // first tick after the timer is sped up, which ends the period under way at the BIOS rate.
    for (size_t i = 4; i < shown_at.size(); ++i) {
        double hold = double(shown_at[i] - shown_at[i - 1]) / 1e6;
        sum += hold;
        ++holds;
        latest = std::max(latest, hold - target_ms);
        late += hold - target_ms > refresh_ms;
        latest_handing_ms = std::max(latest_handing_ms, double(handed_at[i] - shown_at[i]) / 1e6);
    }
    std::printf("holds=%d speed=%d target_ms=%.3f mean_hold_ms=%.3f largest_lateness_ms=%.3f "
                "late_share=%.4f largest_handover_delay_ms=%.3f\n",
                holds, speed, target_ms, holds ? sum / holds : 0.0, latest, holds ? double(late) / holds : 0.0,
                latest_handing_ms);
    return 0;
}
