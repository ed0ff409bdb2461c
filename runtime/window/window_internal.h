// The window backend's own pieces, shared by the files of this folder only: the window and its
// messages, the presenter's callbacks, the hooks on the window's connection, the lock-key
// queries and the message box.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "runtime/base/host.h"
#include "runtime/frame/window_queue.h"
#include "runtime/screen/screen.h"

// ---- The presenter's state ----
// The presenter's window geometry (window thread only): the frame shown and where it lands in the
// window (`prepare_environment_2d`, from the screen's `place_frame`), and the window's sizing.
struct presenter_state {
    int32_t environment_2d__screen_width = 0;
    int32_t environment_2d__screen_height = 0;
    int32_t environment__window_width = 640;
    int32_t environment__window_height = 400;
    int32_t environment_2d__screen_x1 = 0;
    int32_t environment_2d__screen_y1 = 0;
    int32_t environment_2d__screen_x2 = 0;
    int32_t environment_2d__screen_y2 = 0;
    int32_t environment_2d__screen_scaled_width = 0;
    int32_t environment_2d__screen_scaled_height = 0;
    float environment_2d__screen_x_scale = 1.0f;
    float environment_2d__screen_y_scale = 1.0f;
    int32_t environment_2d__screen_smooth = 0;
    int32_t environment_2d__letterbox = 0;  // 0 none, 1 bars left and right, 2 above and below

    // Window sizing: the window's current size as the last reshape reported it, and the size it
    // is kept at while windowed.
    int32_t display_x = 640;
    int32_t display_y = 400;
    int32_t display_x_prev = 640;
    int32_t display_y_prev = 400;
    int32_t resize_snapback = 1;
    int32_t resize_snapback_x = 640;
    int32_t resize_snapback_y = 400;
    int32_t resize_pending = 0;
    int32_t os_resize_event = 0;
    int32_t resize_auto = 0;

    // Order of the converted frame the presenter last drew: while it is the last converted and
    // nothing else changed, nothing is redrawn.
    uint64_t last_rendered_hardware_display_frame_order = 0;
};

extern presenter_state presenter;

// Places the frame (`environment_2d__screen_width` x `..._height`) in the window
// (`environment__window_width` x `..._height`) for the full-screen setting in force.
void prepare_environment_2d();

// ---- What the presenter counts (test seams) ----
// Read by nothing in the product: the window tests see them through a program of their own that
// shows them in its title, and so see from outside what the window drew and when. Each costs an
// atomic addition where it counts.
// The window's buffer swaps since start-up, counted by the presenter.
extern std::atomic<uint64_t> window_presents;
// Of those, the presents that redrew and showed only the band of rows a frame changed in.
extern std::atomic<uint64_t> window_band_presents;
// The frames that waited for the ceiling of `max_fps` presents a second before they were shown.
extern std::atomic<uint64_t> window_held_presents;
// The times the window thread read the cached window values (position, border, title bar) from
// the window system: once at the start and after each move, resize or new frame.
extern std::atomic<uint64_t> window_cache_refreshes;

// ---- Window messages ----
struct window_message_set_title : window_message {
    window_message_set_title(std::string title, completion* done)
        : window_message(done), title(std::move(title)) {}
    void execute() override;
    std::string title;
};

struct window_message_exit_program : window_message {
    window_message_exit_program(int32_t code, completion* done)
        : window_message(done), code(code) {}
    void execute() override;
    int32_t code = 0;
};

// The window values that queries get at once, without waiting for the window thread; the window
// thread reads them again on the first idle pass after the window may have moved.
struct window_cached_values {
    std::mutex mutex;
    host_window_values values;
};
extern window_cached_values window_cache;
// Set by the connection's hooks when the window has been moved, resized, reparented or given new
// frame extents; the idle pass reads the cached values again only then.
extern std::atomic<bool> window_placement_changed;
// Refreshes the cached values from the window when they may have changed (window thread).
void window_refresh_cached_values();

// Creates the 640x400 window on the calling (initial) thread and registers the callbacks;
// false when the display mode is not available.
bool window_presetup(int argc, char** argv);
// Starts the main-loop thread, then runs the window event loop on the calling thread.
[[noreturn]] void run_window_loop(int argc, char** argv);
void GLUT_IDLEFUNC();

// ---- The presenter (window thread) ----
void GLUT_DISPLAY_REQUEST();
void GLUT_RESHAPE_FUNC(int width, int height);
// The window library's word on whether any of the window can be seen (the window status
// callback): hidden or wholly covered, nothing new is shown until it can be seen again.
void window_status_changed(int status);
// Draws and swaps one black frame so that the GL driver has built its drawing code before the
// first real frame (window thread, before the event loop starts).
void present_warm_up();
// What the window thread's idle pass asks of the presenter: whether there is something to show
// that the window does not show yet (a newer frame, a full-screen change; nothing while the
// program is paused or no part of the window can be seen), and the earliest moment of the next
// present (at once, unless two were presented within the last 1/`max_fps` s: `present_ceiling`).
bool present_wanted();
// Said after asking the window library for a change that it makes once the idle pass returns
// (a redraw, a reshape, full screen, moving, showing or hiding the window): that pass then
// returns without sleeping.
void window_library_work_asked();
std::chrono::steady_clock::time_point present_earliest();
// Shows what the idle pass found new: a frame that changed only in a band of rows is drawn and
// shown in that band at once, anything else is left to the window system's redraw request.
void present_new_frame();

// ---- Bands put into the window as images (band_image.cpp) ----
// Whether a band of a frame drawn at `x_scale` by `y_scale` can be put into the current window as
// an image instead of drawn: where OpenGL is drawn in software, at whole-number scales without
// smoothing, in a window that keeps its pixels as the frame does.
bool band_image_possible(float x_scale, float y_scale, bool smooth);
// Puts the band of `shown` into the window, each frame pixel a block of `x_scale` by `y_scale`,
// the frame's top left at (`x1`, `y1`) of the window.
void band_image_put(const display_frame_view& shown, int32_t x1, int32_t y1, int32_t x_scale,
                    int32_t y_scale);

// A band that OpenGL had to draw (smoothed, or at another scale) is kept as the image it drew,
// where OpenGL is drawn in software: the same window rectangle drawn again from the same frame
// pixels gives the same image, so a later band that matches one kept (the next blink of the same
// cell) is put into the window from it and nothing is drawn. `window` is the band's window
// pixels from the top left; `source` the frame pixels they are drawn from (the band's own and the
// neighbours a smoothed scale blends in). Kept images hold only for the placement they were drawn
// in: every whole draw forgets them.
struct band_rectangle {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const band_rectangle&) const = default;
};
// Whether bands drawn into the current window can be kept.
bool band_image_keeps();
// Puts the image kept for this rectangle and these frame pixels; false when none is kept.
bool band_image_recall(const display_frame_view& shown, const band_rectangle& window,
                       const band_rectangle& source);
// Reads the band just drawn back from the back buffer of the window, `window_height` pixels high,
// and keeps it in place of the one used longest ago.
void band_image_keep(const display_frame_view& shown, const band_rectangle& window,
                     const band_rectangle& source, int32_t window_height);
void band_image_forget();

// ---- Key callbacks: window events into the input model's key sink ----
void GLUT_KEYBOARD_FUNC(unsigned char key, int x, int y);
void GLUT_KEYBOARDUP_FUNC(unsigned char key, int x, int y);
void GLUT_SPECIAL_FUNC(int key, int x, int y);
void GLUT_SPECIALUP_FUNC(int key, int x, int y);
// The window's entry callback, which the hooks turn into the keyboard focus: entered when the
// focus comes, left when it goes.
void GLUT_ENTRY_FUNC(int state);

// ---- The lock keys, over a connection of their own ----
// The connection is opened only once the first frame is on the screen, so that its round trips
// do not hold that frame back: until then the lock states are not told (the keyboard keeps what
// it has) and no key counts as held. `keyboard_state_after_first_frame` (the window thread, as
// the first frame has been shown) opens it and reports the keyboard's state as at start-up.
std::optional<host_lock_states> window_query_lock_states();
host_held_keys window_query_held_keys();
void keyboard_state_after_first_frame();

// ---- The display connections ----
// Makes the window-system library safe for the several threads that each use a connection of
// their own; called once, before any connection is opened.
void window_prepare_threads();

// Makes a broken connection to the display, on any connection the process has or opens later,
// end the process through `window_display_lost` (also when a window-system library faults on
// a reply the broken connection never brought), and SIGTERM, SIGINT and SIGHUP end the dialog
// program of a box that is up; called once, before any connection is opened.
void window_watch_display_connections();
// The display has gone: writes "<program>: lost the connection to the display" to standard error
// and ends the process with exit code 1 at once, running no exit handler, however many threads
// call it. The dialog program of a box still up goes too.
[[noreturn]] void window_display_lost();
// The dialog program now showing a box (0 when the box has gone).
void window_note_dialog_program(pid_t pid);

// Hooks into the window's own connection, below the window library's event handling: the
// window system's close request sets bit 0 of `exit_value` and is swallowed, so the window stays
// up until the shutdown ends; Pause (and Ctrl+Pause, Break), which the window library does not
// report, go to `vexa_custom_event`. The hooks run inside the connection's event reading and
// call no window-system function. Called once on the window thread after the window exists.
struct _XDisplay;
void window_install_window_hooks(_XDisplay* display);

// Hooks into the window's own connection that make the window library report what the held keys
// need, each in its place among the other events: a modifier key's press and release whatever
// else is down, Tab with Shift as Tab (the held Shift picks its entry), and the keyboard focus
// as the window's entry callback (entered: the focus came; left: it went). The pointer's own
// crossings, which nothing uses, are dropped. Called once on the window thread after the window
// `window` exists.
void window_install_key_hooks(_XDisplay* display, unsigned long window);

// ---- The message box ----
// Shows the box with the dialog program and waits for the answer. When no box can be shown (no
// display, no dialog program), the text goes to standard error and the answer is 1, so the
// program goes on rather than throw away what it holds. A display that goes away while the box is
// up is no answer: the process ends as it does whenever the display is lost.
int32_t message_box_show(const char* message, const char* title, const char* buttons);
