#pragma once

struct PlaylistEntry {
    PlaylistEntry* next;
    char* name;  // the entry's own copy, exactly as given
};

extern PlaylistEntry* playlist_head;

constexpr int exit_played = 0;
constexpr int exit_no_screen = 1;

namespace player {
// The program: the usage text with no file name; otherwise the playlist played until Esc or too
// many files fail to open. Returns the exit status (a fatal error ends the program with 255).
int main(int argc, char** argv);
}

// Puts a new entry with a copy of name at the head of the list.
void playlist_push(const char* name);
void playlist_reverse();
// Passes over the list until Esc, or a pass in which every file or more than five failed to open.
void play_playlist();

// The program's globals as at program start, for a program started again in the same process.
void program_reset();
