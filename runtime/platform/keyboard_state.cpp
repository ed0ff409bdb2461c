// The keyboard as the window system sees it, over an X connection of our own (the window's
// connection belongs to the window thread): lock states and the keys held at start-up.
#include <mutex>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "runtime/platform/platform.h"

namespace {

// Opened on first use and kept; with no display the queries answer "nothing on, nothing held".
// The lock indicators' numbers are looked up once, so that following the lock states (30 times a
// second from the main loop) costs one request to the server, not one per indicator.
struct keyboard_connection {
    std::mutex mutex;
    bool tried = false;
    Display* display = nullptr;
    bool indicators_known = false;
    int caps_lock_index = -1;
    int num_lock_index = -1;
    int scroll_lock_index = -1;
};

keyboard_connection connection;

Display* open_connection() {
    if (!connection.tried) {
        connection.tried = true;
        connection.display = XOpenDisplay(nullptr);
    }
    return connection.display;
}

// The indicator's number in the keyboard's indicator state; -1 when the server has no such one.
int indicator_index(Display* display, const char* name) {
    const Atom indicator = XInternAtom(display, name, True);
    if (indicator == None) {
        return -1;
    }
    int index = -1;
    if (!XkbGetNamedIndicator(display, indicator, &index, nullptr, nullptr, nullptr)) {
        return -1;
    }
    return index;
}

bool indicator_on(unsigned int state, int index) {
    return index >= 0 && index < 32 && (state & (1u << index)) != 0;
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
    if (!connection.indicators_known) {
        connection.indicators_known = true;
        connection.caps_lock_index = indicator_index(display, "Caps Lock");
        connection.num_lock_index = indicator_index(display, "Num Lock");
        connection.scroll_lock_index = indicator_index(display, "Scroll Lock");
    }
    unsigned int state = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success) {
        return {};
    }
    platform_lock_states states;
    states.caps_lock = indicator_on(state, connection.caps_lock_index);
    states.num_lock = indicator_on(state, connection.num_lock_index);
    states.scroll_lock = indicator_on(state, connection.scroll_lock_index);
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
