/*
 * Builds a linked list of file names from the command line and plays them in order. Entries are
 * pushed at the head, so the list is reversed once after building to restore argument order.
 * play_playlist reuses one header record for every file. It keeps passing over the list until Esc
 * or a pass with too many files that would not open.
 */
#include "player/playlist.h"

#include <cstdio>

#include "fli/records.h"
#include "pc/display.h"
#include "pc/ticker.h"
#include "player/animation.h"
#include "player/heap.h"
#include "player/playback.h"
#include "player/screen.h"
#include "player/string_copy.h"
#include "player/ticker_setup.h"

constexpr int32_t single_entry_loops = 1'000'000;
constexpr int16_t failures_tolerated = 5;

PlaylistEntry* playlist_head = nullptr;

static void print_usage() {
    std::puts("Tavrin - A simple player for 256 color VGA animations");
    std::puts("saved in the FLI animation format.");
    std::puts("Copyright (c) 2026 the Tavrin developers; free to use, copy and share.");
    std::puts("");
    std::puts("Give Tavrin a list of FLI's to play.");
    std::puts("<Esc> to abort playback.");
    std::puts("<space> to go to next FLI");
}

int player::main(int argc, char** argv) {
    if (argc < 2) {
        print_usage();
        return exit_played;
    }
    for (int i = 1; i < argc; ++i) playlist_push(argv[i]);
    playlist_reverse();
    if (!open_screen()) return exit_no_screen;
    play_playlist();
    close_screen();
    return exit_played;
}

void playlist_push(const char* name) {
    auto entry = static_cast<PlaylistEntry*>(alloc_or_die(sizeof(PlaylistEntry)));
    entry->name = dup_string(name);
    entry->next = playlist_head;
    playlist_head = entry;
}

void playlist_reverse() {
    PlaylistEntry* reversed = nullptr;
    while (playlist_head) {
        PlaylistEntry* next = playlist_head->next;
        playlist_head->next = reversed;
        reversed = playlist_head;
        playlist_head = next;
    }
    playlist_head = reversed;
}

void play_playlist() {
    if (!playlist_head) return;
    // A lone file gets single_entry_loops loops in one call, so it repeats without being reopened.
    // With two or more files, each plays one loop per pass.
    int32_t loops = playlist_head->next ? 1 : single_entry_loops;
    // The record is allocated once for all files, and open_animation overwrites it for each one.
    auto record = static_cast<FliHeader*>(alloc_or_die(sizeof(FliHeader)));
    for (;;) {
        int16_t failures = 0;
        int16_t visited = 0;
        for (PlaylistEntry* entry = playlist_head; entry; entry = entry->next, ++visited) {
            if (open_animation(entry->name, record, &the_screen, frame_buffer)) {
                int16_t go_on = play_animation(entry->name, record, loops);
                close_animation(record);
                if (!go_on) return;
                continue;
            }
            ++failures;
            // A file that fails to open gets no playback to poll the keyboard, so Esc is checked
            // here. Otherwise a list of unopenable files could only be stopped by the failure
            // limit.
            if (poll_key() == key_code_escape) return;
        }
        // With 3 files that all fail, failures equals visited and playing stops. With 10 files and
        // 6 failures, 6 is more than 5 and playing also stops.
        if (failures >= visited || failures > failures_tolerated) return;
    }
}

void program_reset() {
    screen_reset();
    ticker_setup_reset();
    playlist_head = nullptr;
    ticker_reset(0);
}
