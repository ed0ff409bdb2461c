// The keyboard as the window system sees it, over an X connection of our own (the window's
// connection belongs to the window thread): lock states and the keys held at start-up.
#include <mutex>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "runtime/window/window_internal.h"

namespace {

// Opened on first use and kept; with no display the queries answer "nothing on, nothing held".
struct keyboard_connection {
    std::mutex mutex;
    bool tried = false;
    Display* display = nullptr;
};

keyboard_connection connection;

Display* open_connection() {
    if (!connection.tried) {
        connection.tried = true;
        connection.display = XOpenDisplay(nullptr);
    }
    return connection.display;
}

bool indicator_on(Display* display, const char* name) {
    const Atom indicator = XInternAtom(display, name, True);
    if (indicator == None) {
        return false;
    }
    int index = 0;
    Bool on = False;
    if (!XkbGetNamedIndicator(display, indicator, &index, &on, nullptr, nullptr)) {
        return false;
    }
    return on != False;
}

bool key_held(Display* display, const char keymap[32], KeySym key) {
    const KeyCode code = XKeysymToKeycode(display, key);
    return code != 0 && (keymap[code / 8] & (1 << (code % 8))) != 0;
}

}  // namespace

platform_lock_states platform_query_lock_states() {
    const std::lock_guard lock(connection.mutex);
    Display* display = open_connection();
    if (display == nullptr) {
        return {};
    }
    platform_lock_states states;
    states.caps_lock = indicator_on(display, "Caps Lock");
    states.num_lock = indicator_on(display, "Num Lock");
    states.scroll_lock = indicator_on(display, "Scroll Lock");
    return states;
}

platform_held_keys platform_query_held_keys() {
    const std::lock_guard lock(connection.mutex);
    Display* display = open_connection();
    if (display == nullptr) {
        return {};
    }
    char keymap[32] = {};
    XQueryKeymap(display, keymap);
    platform_held_keys held;
    held.scroll_lock = key_held(display, keymap, XK_Scroll_Lock);
    held.left_shift = key_held(display, keymap, XK_Shift_L);
    held.right_shift = key_held(display, keymap, XK_Shift_R);
    held.left_ctrl = key_held(display, keymap, XK_Control_L);
    held.right_ctrl = key_held(display, keymap, XK_Control_R);
    held.left_alt = key_held(display, keymap, XK_Alt_L);
    held.right_alt = key_held(display, keymap, XK_Alt_R);
    return held;
}

void platform_prepare_threads() {
    XInitThreads();
}
