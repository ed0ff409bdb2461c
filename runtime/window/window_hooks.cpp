// Hooks on the window's own X connection: the window system's close request, the Pause and
// Break keys that the window library does not report, and the events after which the window's
// place or frame may differ from the cached values.
#include <atomic>
#include <vector>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/window/window_internal.h"
// Xlibint.h, which the hooks need, defines min and max as macros: it comes after everything else.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/keysym.h>
#undef min
#undef max

namespace {

// Looked up once before the hooks go in: inside a hook no X function may be called.
Atom wm_protocols = None;
Atom wm_delete_window = None;
Atom net_frame_extents = None;
unsigned int pause_keycode = 0;
unsigned int break_keycode = 0;

using wire_converter = Bool (*)(Display*, XEvent*, xEvent*);
wire_converter previous_client_message = nullptr;
wire_converter previous_key_press = nullptr;
wire_converter previous_key_release = nullptr;
wire_converter previous_configure = nullptr;
wire_converter previous_reparent = nullptr;
wire_converter previous_property = nullptr;

// The code sent with the last press, so that its release names the same key.
std::atomic<uint32_t> pressed_pause_or_break{key_code_pause};

bool is_close_request(const XEvent* event) {
    return event->xclient.message_type == wm_protocols && event->xclient.format == 32 &&
           static_cast<Atom>(event->xclient.data.l[0]) == wm_delete_window;
}

Bool on_client_message(Display* display, XEvent* event, xEvent* wire) {
    const Bool keep = previous_client_message(display, event, wire);
    if (keep && is_close_request(event)) {
        // The window stays up: the main loop runs the shutdown and ends the process.
        frame_request_exit(1);
        return False;
    }
    return keep;
}

bool is_pause_key(const XEvent* event) {
    const unsigned int keycode = event->xkey.keycode;
    return keycode != 0 && (keycode == pause_keycode || keycode == break_keycode);
}

Bool on_key_press(Display* display, XEvent* event, xEvent* wire) {
    const Bool keep = previous_key_press(display, event, wire);
    if (keep && is_pause_key(event)) {
        const bool ctrl_held = (event->xkey.state & ControlMask) != 0;
        const uint32_t code = ctrl_held ? key_code_break : key_code_pause;
        pressed_pause_or_break.store(code);
        vexa_custom_event(custom_event_key_down, code);
    }
    return keep;
}

Bool on_key_release(Display* display, XEvent* event, xEvent* wire) {
    const Bool keep = previous_key_release(display, event, wire);
    if (keep && is_pause_key(event)) {
        vexa_custom_event(custom_event_key_up, pressed_pause_or_break.load());
    }
    return keep;
}

// A move, a new size, a new parent or new frame extents: the next idle pass reads the cached
// values again. Nothing else changes them, so an idle pass without these asks the server nothing.
Bool on_configure(Display* display, XEvent* event, xEvent* wire) {
    window_placement_changed.store(true);
    return previous_configure(display, event, wire);
}

Bool on_reparent(Display* display, XEvent* event, xEvent* wire) {
    window_placement_changed.store(true);
    return previous_reparent(display, event, wire);
}

Bool on_property(Display* display, XEvent* event, xEvent* wire) {
    const Bool keep = previous_property(display, event, wire);
    if (keep && event->xproperty.atom == net_frame_extents) {
        window_placement_changed.store(true);
    }
    return keep;
}

}  // namespace

std::atomic<bool> window_placement_changed{true};

void window_install_window_hooks(_XDisplay* display) {
    if (display == nullptr) {
        return;
    }
    wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    net_frame_extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    pause_keycode = XKeysymToKeycode(display, XK_Pause);
    break_keycode = XKeysymToKeycode(display, XK_Break);
    // The converter takes the connection's lock itself; nothing may hold it around this.
    previous_client_message = XESetWireToEvent(display, ClientMessage, on_client_message);
    previous_key_press = XESetWireToEvent(display, KeyPress, on_key_press);
    previous_key_release = XESetWireToEvent(display, KeyRelease, on_key_release);
    previous_configure = XESetWireToEvent(display, ConfigureNotify, on_configure);
    previous_reparent = XESetWireToEvent(display, ReparentNotify, on_reparent);
    previous_property = XESetWireToEvent(display, PropertyNotify, on_property);
    // Whatever moved the window before the hooks went in is read on the first pass.
    window_placement_changed.store(true);

    // A close request may already have been read (any round trip reads what has arrived)
    // before the hook was there: take it out of the queue here, keep every other message.
    std::vector<XEvent> others;
    XEvent event{};
    while (XCheckTypedEvent(display, ClientMessage, &event)) {
        if (is_close_request(&event)) {
            frame_request_exit(1);
        } else {
            others.push_back(event);
        }
    }
    for (auto e = others.rbegin(); e != others.rend(); ++e) {
        XPutBackEvent(display, &*e);
    }
}
