#include "player/playback.h"

#include "fli/frame_reader.h"
#include "pc/display.h"
#include "pc/dos_file.h"
#include "pc/ticker.h"
#include "player/fatal.h"
#include "player/screen.h"

enum class KeyVerdict { play_on, stop_all, next_file };

static KeyVerdict look_at_keyboard() {
    uint16_t key = poll_key();
    if (key == key_code_escape) return KeyVerdict::stop_all;
    if (key == key_code_space) return KeyVerdict::next_file;
    return KeyVerdict::play_on;
}

// Tick values are compared by their difference, so the count may wrap.
static bool reached(uint32_t now, uint32_t deadline) { return int32_t(now - deadline) >= 0; }

// Holds until the deadline, a retrace at a time; the tick count that ended the wait.
static uint32_t hold_until(uint32_t deadline) {
    uint32_t now = ticker_read();
    while (!reached(now, deadline)) {
        await_retrace();
        now = ticker_read();
    }
    return now;
}

static void await_next_retrace() {
    await_retrace_end();
    await_retrace();
}

int16_t play_animation(const char* name, const FliHeader* header, int32_t loops) {
    int32_t speed = header->speed;
    uint32_t deadline = ticker_read() + uint32_t(speed);
    while (--loops >= 0) {
        // A seek that fails leaves the rest of the animation unreadable.
        if (file_seek(header->handle, int32_t(header->frame2_position), seek_from_start) < 0) fail_short_read(name);
        int16_t records = loops == 0 ? int16_t(header->frame_count - 1) : header->frame_count;
        // A loop with nothing to read still looks at the keyboard once, and takes a refresh, so
        // that no file spins the processor.
        if (records < 1) {
            KeyVerdict verdict = look_at_keyboard();
            if (verdict != KeyVerdict::play_on) return verdict == KeyVerdict::next_file;
            await_next_retrace();
        }
        for (int index = 1; index <= records; ++index) {
            KeyVerdict verdict = look_at_keyboard();
            if (verdict != KeyVerdict::play_on) return verdict == KeyVerdict::next_file;
            read_frame(name, header->handle, &the_screen, frame_buffer, 1);
            deadline = hold_until(deadline) + uint32_t(speed);
        }
    }
    return 1;
}
