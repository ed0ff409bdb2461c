// The pieces that talk to the operating system, with no window system: the executable's path and
// the current directory; the keyboard's lock states as plain data, with the queries the window
// backend installs.
#pragma once

#include <string>

#include <sys/types.h>

// The keyboard's lock states as the window system sees them.
struct platform_lock_states {
    bool caps_lock = false;
    bool num_lock = false;
    bool scroll_lock = false;
};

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

// Where the lock states and the keys held at start-up come from: the window backend installs its
// queries when it starts. Without them (no window) every lock is off and no key is held.
struct platform_keyboard_queries {
    platform_lock_states (*lock_states)() = nullptr;
    platform_held_keys (*held_keys)() = nullptr;
};
void platform_install_keyboard_queries(const platform_keyboard_queries& queries);
platform_lock_states platform_lock_states_now();
platform_held_keys platform_held_keys_now();

// The full path of the running executable (empty, with errno set, when the system does not tell).
std::string platform_executable_path();
// The current directory, and changing it; false when the directory cannot be entered.
std::string platform_current_directory();
bool platform_change_directory(const std::string& directory);

// Writes `length` bytes to standard error without waiting: whatever a full pipe does not take at
// once is dropped.
void platform_write_error_output(const char* text, size_t length);
