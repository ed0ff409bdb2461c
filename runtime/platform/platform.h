// The few pieces that talk to the operating system or X11 directly.
#pragma once

#include <string>

// The keyboard's lock states as the window system sees them.
struct platform_lock_states {
    bool caps_lock = false;
    bool num_lock = false;
    bool scroll_lock = false;
};
platform_lock_states platform_query_lock_states();

// Modifier and lock keys held down at start-up.
struct platform_held_keys {
    bool scroll_lock = false;
    bool left_shift = false;
    bool right_shift = false;
    bool left_ctrl = false;
    bool right_ctrl = false;
    bool left_alt = false;
    bool right_alt = false;
};
platform_held_keys platform_query_held_keys();

// The full path of the running executable.
std::string platform_executable_path();
