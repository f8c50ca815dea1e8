#pragma once
#include <cstdint>

// The PC keyboard's keys by USB HID usage (keyboard page 07h): the numbering that SDL's scan
// codes are and that the browser's key names stand for, so the window and the page share one
// map. A key going down or up becomes what the PC keyboard sends for it, set-1 make or break
// codes (E0h first for the 101-key keyboard's extended keys), for the stand-in's keyboard; the
// BIOS makes the key codes from them.

// The host's locks, which the BIOS's are kept in step with.
struct HostLocks {
    bool caps_lock;
    bool num_lock;
};

// Whether the keyboard has room now for any key's codes (the most: both locks brought in step,
// then an extended key). Front ends leave the host's further keys waiting until it has, so that
// no key's going up is lost.
bool pc_keys_room();
// A key's make code, and whether E0h comes before it; false for a key the PC keyboard lacks.
bool pc_keys_make_code(int usage, uint8_t& make_code, bool& extended);
// Sends the key going down (again, when it repeats) or up. Before a key other than a lock goes
// down, Caps Lock and Num Lock are pressed where the BIOS's differ from the host's (once the
// keyboard has no codes waiting). False for a key the PC keyboard lacks, and when the keyboard's
// buffer has no room.
bool pc_keys_send(int usage, bool down, HostLocks host);
