// The few pieces that talk to the operating system or X11 directly.
#pragma once

#include <string>

#include <sys/types.h>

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

// The full path of the running executable (empty, with errno set, when the system does not tell).
std::string platform_executable_path();
// The current directory, and changing it; false when the directory cannot be entered.
std::string platform_current_directory();
bool platform_change_directory(const std::string& directory);

// Makes the window-system library safe for the several threads that each use a connection of
// their own; called once, before any connection is opened.
void platform_prepare_threads();

// Makes a broken connection to the display, on any connection the process has or opens later,
// end the process through `platform_display_lost`; called once, before any connection is opened.
void platform_watch_display_connections();
// The display has gone: writes "<program>: lost the connection to the display" to standard error
// and ends the process with exit code 1 at once, running no exit handler, however many threads
// call it. The dialog program of a box still up goes too.
[[noreturn]] void platform_display_lost();
// The dialog program now showing a box (0 when the box has gone).
void platform_note_dialog_program(pid_t pid);

// Hooks into the window's own connection, below the window library's event handling: the
// window system's close request sets bit 0 of `exit_value` and is swallowed, so the window stays
// up until the shutdown ends; Pause (and Ctrl+Pause, Break), which the window library does not
// report, go to `vexa_custom_event`. The hooks run inside the connection's event reading and
// call no window-system function. Called once on the window thread after the window exists.
struct _XDisplay;
void platform_install_window_hooks(_XDisplay* display);

// Hooks into the window's own connection that make the window library report what the held keys
// need, each in its place among the other events: a modifier key's press and release whatever
// else is down, Tab with Shift as Tab (the held Shift picks its entry), and the keyboard focus
// as the window's entry callback (entered: the focus came; left: it went). The pointer's own
// crossings, which nothing uses, are dropped. Called once on the window thread after the window
// `window` exists.
void platform_install_key_hooks(_XDisplay* display, unsigned long window);
