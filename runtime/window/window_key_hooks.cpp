// Hooks on the window's own X connection that make the window library report every modifier
// key, Shift+Tab, Ctrl with the keys whose control character would stand for a letter, and the
// keyboard focus, in their place among the other events.
//
// The window library looks a key up with the modifiers that are down at the time: the Alt key
// with Shift down becomes Meta, Tab with Shift down becomes the left tab, and Ctrl turns
// Backspace, Enter, Tab, Space and 2 into the control characters of H, M, I and @ (and 3 to 8,
// /, -, [, \ and ] into Escape, Delete and the characters 28 to 31), and it reports neither of
// the first two. It has no focus callback either, and it takes the pointer crossing
// the window for its entry callback. The hooks run while the connection reads events, so anything
// they did to the keyboard there would run ahead of the keys still queued before them; instead
// they only rewrite the event, and the window library's callbacks do the rest in order.
#include <array>

#include "runtime/window/window_internal.h"
// Xlibint.h, which the hooks need, defines min and max as macros: it comes after everything else.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/extensions/XI2.h>
#include <X11/keysym.h>
#undef min
#undef max

namespace {

// What each key code stands for, looked up once: inside a hook no X function may be called.
// `as_itself_with_ctrl`: a key that Ctrl turns into the control character of a letter (or into
// character 0), which the key table would then read as that letter; it is looked up without Ctrl,
// and the held Ctrl picks its entry.
enum class key_kind : unsigned char { other, modifier, tab, as_itself_with_ctrl };
std::array<key_kind, 256> key_kinds{};

using wire_converter = Bool (*)(Display*, XEvent*, xEvent*);
wire_converter previous_key_press = nullptr;
wire_converter previous_key_release = nullptr;
wire_converter previous_focus_in = nullptr;
wire_converter previous_focus_out = nullptr;
using cookie_converter = Bool (*)(Display*, XGenericEventCookie*, xEvent*);
cookie_converter previous_input_extension = nullptr;

key_kind kind_of(KeySym unshifted) {
    switch (unshifted) {
        case XK_Shift_L:
        case XK_Shift_R:
        case XK_Control_L:
        case XK_Control_R:
        case XK_Alt_L:
        case XK_Alt_R:
            return key_kind::modifier;
        case XK_Tab:
            return key_kind::tab;
        case XK_BackSpace:
        case XK_Return:
        case XK_KP_Enter:
        case XK_space:
        case XK_2:
        // The digit row and the punctuation that Ctrl turns into control characters of other
        // keys (Escape, Delete, 28 to 31): their own rows decide, with their own scan codes.
        case XK_3:
        case XK_4:
        case XK_5:
        case XK_6:
        case XK_7:
        case XK_8:
        case XK_slash:
        case XK_minus:
        case XK_bracketleft:
        case XK_backslash:
        case XK_bracketright:
            return key_kind::as_itself_with_ctrl;
        default:
            return key_kind::other;
    }
}

// A modifier key is looked up as itself whatever else is down, so that its press and its
// release both reach the held keys; Tab is looked up without Shift or Ctrl, and Backspace, Enter,
// Space, the digits 2 to 8 and the punctuation above without Ctrl: the held modifiers then pick
// their entries. Ctrl+H stays Ctrl+H.
void look_up_as_the_key_itself(XEvent* event) {
    const unsigned int keycode = event->xkey.keycode;
    const key_kind kind = keycode < key_kinds.size() ? key_kinds[keycode] : key_kind::other;
    if (kind == key_kind::modifier) {
        event->xkey.state = 0;
    } else if (kind == key_kind::tab) {
        event->xkey.state &= ~static_cast<unsigned int>(ShiftMask | ControlMask);
    } else if (kind == key_kind::as_itself_with_ctrl) {
        event->xkey.state &= ~static_cast<unsigned int>(ControlMask);
    }
}

Bool on_key_press(Display* display, XEvent* event, xEvent* wire) {
    const Bool keep = previous_key_press(display, event, wire);
    if (keep) {
        look_up_as_the_key_itself(event);
    }
    return keep;
}

Bool on_key_release(Display* display, XEvent* event, xEvent* wire) {
    const Bool keep = previous_key_release(display, event, wire);
    if (keep) {
        look_up_as_the_key_itself(event);
    }
    return keep;
}

// The window library reports the pointer entering and leaving the window, which nothing here
// uses, and not the focus. A focus change becomes the crossing event in its place: entering is
// the focus coming, leaving the focus going. Only a change of the keyboard's own focus counts:
// focus moving to or from a window inside ours, the notices that follow the pointer (the focus
// is not ours, the pointer merely passed), and those of a grab beginning or ending (the keys
// still come to us when it ends) are no change for the keyboard.
Bool as_crossing(XEvent* event, bool focus_in) {
    const XFocusChangeEvent focus = event->xfocus;
    if (focus.detail == NotifyInferior || focus.detail == NotifyPointer ||
        focus.mode == NotifyGrab || focus.mode == NotifyUngrab) {
        return False;
    }
    XCrossingEvent crossing{};
    crossing.type = focus_in ? EnterNotify : LeaveNotify;
    crossing.serial = focus.serial;
    crossing.send_event = focus.send_event;
    crossing.display = focus.display;
    crossing.window = focus.window;
    crossing.root = None;
    crossing.subwindow = None;
    crossing.time = CurrentTime;
    crossing.mode = NotifyNormal;
    crossing.detail = NotifyNonlinear;
    crossing.same_screen = True;
    crossing.focus = focus_in ? True : False;
    event->xcrossing = crossing;
    return True;
}

Bool on_focus_in(Display* display, XEvent* event, xEvent* wire) {
    return previous_focus_in(display, event, wire) && as_crossing(event, true);
}

Bool on_focus_out(Display* display, XEvent* event, xEvent* wire) {
    return previous_focus_out(display, event, wire) && as_crossing(event, false);
}

// The pointer's own crossings are dropped, so that those the window library reports are the
// focus changes. It hears of them twice: as core events and through the input extension.
Bool on_pointer_crossing(Display*, XEvent*, xEvent*) {
    return False;
}

Bool on_input_extension_event(Display* display, XGenericEventCookie* cookie, xEvent* wire) {
    const auto* generic = reinterpret_cast<const xGenericEvent*>(wire);
    if (generic->evtype == XI_Enter || generic->evtype == XI_Leave) {
        return False;
    }
    return previous_input_extension(display, cookie, wire);
}

}  // namespace

void window_install_key_hooks(_XDisplay* display, unsigned long window) {
    if (display == nullptr || window == 0) {
        return;
    }
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    for (int keycode = first; keycode <= last && keycode < int(key_kinds.size()); ++keycode) {
        key_kinds[keycode] = kind_of(XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 0));
    }
    // The converters take the connection's lock themselves; nothing may hold it around this.
    previous_key_press = XESetWireToEvent(display, KeyPress, on_key_press);
    previous_key_release = XESetWireToEvent(display, KeyRelease, on_key_release);
    previous_focus_in = XESetWireToEvent(display, FocusIn, on_focus_in);
    previous_focus_out = XESetWireToEvent(display, FocusOut, on_focus_out);
    XESetWireToEvent(display, EnterNotify, on_pointer_crossing);
    XESetWireToEvent(display, LeaveNotify, on_pointer_crossing);
    int input_opcode = 0;
    int first_event = 0;
    int first_error = 0;
    if (XQueryExtension(display, "XInputExtension", &input_opcode, &first_event, &first_error)) {
        // The window library has set the extension up with its window: its converter is there.
        previous_input_extension =
            XESetWireToEventCookie(display, input_opcode, on_input_extension_event);
    }

    // The window library does not ask for focus changes: add them to what it asks for.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) != 0) {
        XSelectInput(display, window, attributes.your_event_mask | FocusChangeMask);
    }
}
