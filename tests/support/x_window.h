#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Windows on the test's own X server (DISPLAY), found and handled as a person's desktop would.
// A window is named by its id as X prints it ("0x200002").

// Viewable windows with exactly this title, message boxes included.
std::vector<std::string> windows_titled(const std::string& title);
// The first viewable window with the title that is (or is not) a dialog, once there is one
// within the time; "" when none came.
std::string wait_for_window(const std::string& title, bool dialog, double seconds);
bool is_dialog(const std::string& window);
// The window that a dialog belongs to, as its WM_TRANSIENT_FOR says; "" for none.
std::string transient_for(const std::string& window);
void press_key(const std::string& window, const std::string& key);
// What a window manager's close button does: WM_DELETE_WINDOW sent to the window.
void close_window(const std::string& window);
// The colour of the window's pixel at (x, y); {-1, -1, -1} when it cannot be read.
std::array<int, 3> window_pixel(const std::string& window, int x, int y);
// Width and height; {0, 0} when the window is gone.
std::array<int, 2> window_size(const std::string& window);
