#include "machine/vga.h"

#include <cstring>

#include "machine/clock.h"
#include "machine/memory.h"

struct Vga {
    const FrontEnd* front_end = nullptr;
    uint8_t mode = video_mode_text;
    uint8_t dac[dac_bytes] = {};
    uint8_t dac_index = 0;
    uint8_t dac_component = 0;  // 0 red, 1 green, 2 blue
    int64_t last_refresh_index = -1;
    uint8_t shown_pixels[picture_bytes] = {};  // what the front end was last handed
    uint8_t shown_dac[dac_bytes] = {};
    bool shown_valid = false;
    int64_t slept_until_retrace = -1;
    int64_t last_read_in_retrace = -1;
};

static Vga vga;

void vga_reset(const FrontEnd* front_end) { vga = Vga{.front_end = front_end}; }

bool vga_set_mode(uint8_t new_mode) {
    if (new_mode == video_mode_13h) {
        if (vga.mode != video_mode_13h && !vga.front_end->open_window()) return false;
        vga.mode = video_mode_13h;
        std::memset(memory_at({video_segment, 0}), 0, picture_bytes);
        vga.shown_valid = false;
        return true;
    }
    if (vga.mode == video_mode_13h) vga.front_end->close_window();
    vga.mode = new_mode;
    return true;
}

uint8_t vga_mode() { return vga.mode; }

void vga_dac_index_write_3c8(uint8_t value) {
    vga.dac_index = value;
    vga.dac_component = 0;
}

// The DAC keeps 6 bits a component.
void vga_dac_data_write_3c9(uint8_t value) {
    vga.dac[vga.dac_index * 3 + vga.dac_component] = value & 0x3F;
    if (++vga.dac_component == 3) {
        vga.dac_component = 0;
        ++vga.dac_index;
    }
}

void vga_load_dac(const uint8_t* entries) { std::memcpy(vga.dac, entries, dac_bytes); }

const uint8_t* vga_dac() { return vga.dac; }
uint8_t vga_dac_write_index() { return vga.dac_index; }

int64_t vga_retrace_start_time(int64_t index) {
    return int64_t(__int128(index) * 1000 * nanoseconds_per_second / refresh_millihertz);
}

int64_t vga_retrace_index_at(int64_t time_ns) {
    int64_t index = int64_t(__int128(time_ns) * refresh_millihertz / (1000 * nanoseconds_per_second));
    while (vga_retrace_start_time(index + 1) <= time_ns) ++index;
    while (vga_retrace_start_time(index) > time_ns) --index;
    return index;
}

bool vga_in_retrace(int64_t time_ns) {
    return time_ns - vga_retrace_start_time(vga_retrace_index_at(time_ns)) < retrace_pulse_ns;
}

static bool picture_changed(const uint8_t* pixels) {
    return !vga.shown_valid || std::memcmp(pixels, vga.shown_pixels, picture_bytes) != 0 ||
           std::memcmp(vga.dac, vga.shown_dac, dac_bytes) != 0;
}

void vga_refresh() {
    int64_t now = clock_now();
    if (now < retrace_pulse_ns) return;
    int64_t index = vga_retrace_index_at(now - retrace_pulse_ns);
    if (index <= vga.last_refresh_index) return;
    vga.last_refresh_index = index;
    if (vga.mode == video_mode_13h) {
        const uint8_t* pixels = memory_at({video_segment, 0});
        if (picture_changed(pixels)) {
            std::memcpy(vga.shown_pixels, pixels, picture_bytes);
            std::memcpy(vga.shown_dac, vga.dac, dac_bytes);
            vga.shown_valid = true;
            vga.front_end->present(pixels, vga.dac,
                                   vga_retrace_start_time(index) + retrace_pulse_ns);
        }
    }
    vga.front_end->pump_events();
}

// A program that waits for the next retrace while this one's pulse lasts (it drew its frame in
// the retrace) would otherwise be woken, and its picture handed over, a whole refresh after the
// scan-out that shows it. On the real clock the machine wakes for that scan-out too; on the
// simulated clock the picture's time is the same either way.
static void hand_over_at_scan_out(int64_t retrace_index) {
    int64_t scan_out = vga_retrace_start_time(retrace_index) + retrace_pulse_ns;
    if (clock_kind() != ClockKind::real || clock_now() >= scan_out) return;
    clock_sleep_until(scan_out);
    vga_refresh();
}

// A program spinning on this port would see the retrace begin. The machine sleeps instead, and
// a real clock may wake it after the short pulse has ended: the first read after such a sleep
// still finds the retrace it slept for, and that retrace's scan-out shows what the program draws
// next, so it is not handed over before. The read is taken at the time it is made: a front end
// slow to show the last refresh delays the machine as a late wake does. On the real clock a
// second read in the same pulse waits for the pulse to end, where a program would only spin,
// and finds it ended.
uint8_t vga_status_read_3da() {
    int64_t now = clock_now();
    int64_t index = vga_retrace_index_at(now);
    bool woke_for_this_retrace = vga.slept_until_retrace == index;
    if (!woke_for_this_retrace) vga_refresh();
    bool spinning_in_pulse = clock_kind() == ClockKind::real && vga.last_read_in_retrace == index;
    vga.slept_until_retrace = -1;
    if ((vga_in_retrace(now) || woke_for_this_retrace) && !spinning_in_pulse) {
        vga.last_read_in_retrace = index;
        return retrace_status_bit | 0x01;
    }
    hand_over_at_scan_out(index);
    clock_sleep_until(vga_retrace_start_time(index + 1));
    vga.slept_until_retrace = index + 1;
    return 0x00;
}
