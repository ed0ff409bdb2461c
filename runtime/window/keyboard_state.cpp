// The keyboard as the window system sees it, over an X connection of our own (the window's
// connection belongs to the window thread): lock states and the keys held at start-up.
#include <atomic>
#include <mutex>
#include <optional>

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "runtime/input/input.h"
#include "runtime/window/window_internal.h"

namespace {

// Opened on first use and kept; with no display the queries answer "nothing on, nothing held".
// The main loop follows the lock states 30 times a second. The indicators' numbers are looked up
// once, and the server tells this connection of every change of their state, so a query reads
// what has arrived and sends no request; without those events each query asks the server once.
struct keyboard_connection {
    std::mutex mutex;
    bool tried = false;
    Display* display = nullptr;
    bool indicators_known = false;
    int caps_lock_index = -1;
    int num_lock_index = -1;
    int scroll_lock_index = -1;
    int xkb_event_type = -1;  // the keyboard extension's event type; -1 when it sends none
    unsigned int indicator_state = 0;
};

keyboard_connection connection;

// Set once the first frame is on the screen; before that nothing opens the connection.
std::atomic<bool> connection_allowed{false};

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

// The indicator state once this connection hears of its changes: asked once, with the events
// that were already on their way (older than the answer) dropped.
bool start_following_indicators(Display* display) {
    connection.caps_lock_index = indicator_index(display, "Caps Lock");
    connection.num_lock_index = indicator_index(display, "Num Lock");
    connection.scroll_lock_index = indicator_index(display, "Scroll Lock");
    int opcode = 0, event_base = 0, error_base = 0;
    int major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(display, &opcode, &event_base, &error_base, &major, &minor) &&
        XkbSelectEvents(display, XkbUseCoreKbd, XkbIndicatorStateNotifyMask,
                        XkbIndicatorStateNotifyMask)) {
        connection.xkb_event_type = event_base;
    }
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &connection.indicator_state) != Success) {
        return false;
    }
    while (XEventsQueued(display, QueuedAlready) > 0) {
        XEvent dropped;
        XNextEvent(display, &dropped);
    }
    return true;
}

// Applies the indicator changes that have arrived; reading them sends nothing to the server.
void take_indicator_changes(Display* display) {
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == connection.xkb_event_type) {
            const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
            if (xkb.any.xkb_type == XkbIndicatorStateNotify) {
                connection.indicator_state = xkb.indicators.state;
            }
        }
    }
}

bool indicator_on(unsigned int state, int index) {
    return index >= 0 && index < 32 && (state & (1u << index)) != 0;
}

bool key_held(Display* display, const char keymap[32], KeySym key) {
    const KeyCode code = XKeysymToKeycode(display, key);
    return code != 0 && (keymap[code / 8] & (1 << (code % 8))) != 0;
}

}  // namespace

std::optional<host_lock_states> window_query_lock_states() {
    if (!connection_allowed.load()) {
        return std::nullopt;
    }
    const std::lock_guard lock(connection.mutex);
    Display* display = open_connection();
    if (display == nullptr) {
        return host_lock_states{};
    }
    if (!connection.indicators_known) {
        connection.indicators_known = true;
        if (!start_following_indicators(display)) {
            return host_lock_states{};
        }
    } else if (connection.xkb_event_type < 0) {
        if (XkbGetIndicatorState(display, XkbUseCoreKbd, &connection.indicator_state) != Success) {
            return host_lock_states{};
        }
    } else {
        take_indicator_changes(display);
    }
    const unsigned int state = connection.indicator_state;
    host_lock_states states;
    states.caps_lock = indicator_on(state, connection.caps_lock_index);
    states.num_lock = indicator_on(state, connection.num_lock_index);
    states.scroll_lock = indicator_on(state, connection.scroll_lock_index);
    return states;
}

host_held_keys window_query_held_keys() {
    if (!connection_allowed.load()) {
        return {};
    }
    const std::lock_guard lock(connection.mutex);
    Display* display = open_connection();
    if (display == nullptr) {
        return {};
    }
    char keymap[32] = {};
    XQueryKeymap(display, keymap);
    host_held_keys held;
    held.scroll_lock = key_held(display, keymap, XK_Scroll_Lock);
    held.left_shift = key_held(display, keymap, XK_Shift_L);
    held.right_shift = key_held(display, keymap, XK_Shift_R);
    held.left_ctrl = key_held(display, keymap, XK_Control_L);
    held.right_ctrl = key_held(display, keymap, XK_Control_R);
    held.left_alt = key_held(display, keymap, XK_Alt_L);
    held.right_alt = key_held(display, keymap, XK_Alt_R);
    return held;
}

void keyboard_state_after_first_frame() {
    if (connection_allowed.exchange(true)) {
        return;
    }
    // The server takes the first frame before it hears of the new connection.
    if (Display* window_display = glXGetCurrentDisplay(); window_display != nullptr) {
        XSync(window_display, False);
    }
    keyboard_seed_from_platform();
}

void window_prepare_threads() {
    XInitThreads();
}
