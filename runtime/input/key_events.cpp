// Key-event handling: a key press or release becomes held-key, shift-state, key-hit and raw
// scan-code updates, an exit, pause or full-screen request, an event-key hit, a function-key
// string, or a keyboard buffer entry.
//
// Sections: translation into a buffer entry; requests and event keys; keydown and keyup; the
// locking entry points. The held keys, the shift state and the queues are in key_state.cpp.
#include <atomic>

#include "runtime/base/error.h"
#include "runtime/base/wake_signal.h"
#include "runtime/input/key_internal.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"

namespace {

// ---- Translation into a buffer entry ----

// Table row of an extended or keypad code.
int32_t extended_row(uint32_t code) {
    if (code <= 0xFFFF) {
        return 256 + int32_t(code / 256);
    }
    if (code <= key_code_keypad_last) {
        return 256 + int32_t(code - 100000);
    }
    return 256 + int32_t(code - 199744);
}

void emit(int32_t value, int32_t scan) {
    if (value == 0) {
        return;
    }
    if ((value & 0xFF00) != 0) {
        keybuf_insert(0, uint8_t(value / 256));
    } else {
        keybuf_insert(uint8_t(value), uint8_t(scan));
    }
}

void toggle_insert_state() {
    if (keyheld_locked(key_code_insert_state)) {
        held_key_remove(key_code_insert_state);
    } else {
        held_key_add(key_code_insert_state);
    }
    update_shift_state_locked();
}

void translate_and_insert(uint32_t code) {
    if (code <= 255 || code == key_code_nul) {
        uint32_t c = code == key_code_nul ? 0 : code;
        const key_table_row& row = key_table[c];
        int32_t scan = row[1];
        if (scan == 0) {
            keybuf_insert(uint8_t(c), 0);
            return;
        }
        scancodedown(scan);
        int32_t column = alt_held() ? 5 : ctrl_held() ? 4 : shift_held() ? 3 : 2;
        emit(row[column], scan);
        return;
    }
    if (code <= 0xFFFF || is_keypad_code(code)) {
        const key_table_row& row = key_table[extended_row(code)];
        if (row[2] == 0) {
            keybuf_insert(0, uint8_t(code / 256));
            return;
        }
        scancodedown(row[1]);
        bool shift = shift_held(), ctrl = ctrl_held(), alt = alt_held();
        if (code == key_code_insert && !shift && !ctrl && !alt && !keyboard.insert_was_held) {
            toggle_insert_state();
        }
        bool numlock_digit = code >= key_code_keypad_first && code <= key_code_keypad_point;
        int32_t column = alt                      ? 5
                         : ctrl                   ? 4
                         : numlock_digit && shift ? 9
                         : numlock_digit          ? 6
                         : shift                  ? 3
                                                  : 2;
        emit(row[column], row[1]);
        return;
    }
    if (is_modifier_code(code)) {
        scancodedown(modifier_scan(code));
        update_shift_state_locked();
        return;
    }
    if (code == key_code_sysreq || code == key_code_pause) {
        update_shift_state_locked();
    }
    // Other codes above 65535 leave no entry.
}

// ---- Requests and event keys ----

// Alt+Enter: windowed -> stretched -> stretched smooth -> square pixels -> square pixels smooth
// -> windowed, skipping settings the program has ruled out.
void step_full_screen() {
    struct setting {
        int32_t mode;
        int32_t smooth;
    };
    constexpr setting cycle[] = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
    constexpr int32_t steps = int32_t(sizeof(cycle) / sizeof(cycle[0]));
    display_requests_state& d = display_requests;
    int32_t pending = d.full_screen_set.load();
    int32_t mode = pending >= 0 ? pending : d.full_screen.load();
    int32_t smooth = d.fullscreen_smooth.load() != 0 ? 1 : 0;
    int32_t position = mode == 0 ? 0 : (mode == 1 ? 1 : 3) + smooth;
    int32_t allowed_mode = d.fullscreen_allowedmode.load();
    int32_t allowed_smooth = d.fullscreen_allowedsmooth.load();
    setting chosen = cycle[0];
    for (int32_t i = 1; i <= steps; ++i) {
        const setting& s = cycle[(position + i) % steps];
        if (s.mode == 0) {
            break;  // windowed always ends the search
        }
        if (allowed_mode > 0 && s.mode != allowed_mode) {
            continue;
        }
        if ((allowed_smooth == 1 && s.smooth == 0) || (allowed_smooth == -1 && s.smooth == 1)) {
            continue;
        }
        chosen = s;
        break;
    }
    // A result equal to the current setting leaves nothing pending.
    d.full_screen_set.store(chosen.mode != d.full_screen.load() ? chosen.mode : -1);
    d.fullscreen_smooth.store(chosen.smooth);
    d.force_display_update.store(1);
    main_loop_wake.signal();
}

// The scan code a user-defined event key is compared with.
uint8_t event_scan_of(uint32_t code) {
    if (code <= 255 || code == key_code_nul) {
        return uint8_t(key_table[code == key_code_nul ? 0 : code][1]);
    }
    if (code <= 0xFFFF) {
        return uint8_t(code / 256);
    }
    if (is_keypad_code(code)) {
        return uint8_t(key_table[extended_row(code)][1]);
    }
    return is_modifier_code(code) ? modifier_scan(code) : 0;
}

// User-defined keys name the Shift keys (either one satisfies both bits), Ctrl, Alt, Num Lock,
// Caps Lock and whether the key is an extended one.
bool user_flags_match(uint8_t flags, uint32_t code) {
    uint8_t held = 0;
    held |= keyheld_locked(key_code_right_shift) ? 0x01 : 0;
    held |= keyheld_locked(key_code_left_shift) ? 0x02 : 0;
    held |= ctrl_held() ? 0x04 : 0;
    held |= alt_held() ? 0x08 : 0;
    held |= keyheld_locked(key_code_num_lock) ? 0x20 : 0;
    held |= keyheld_locked(key_code_caps_lock) ? 0x40 : 0;
    uint32_t equivalent = keypad_equivalent(code);
    held |= (equivalent > 255 && equivalent <= 0xFFFF) ? 0x80 : 0;
    bool shift_ok = (flags & 0x03) != 0 ? (held & 0x03) != 0 : (held & 0x03) == 0;
    return shift_ok && (flags & 0xEC) == (held & 0xEC);
}

bool entry_matches_code(const onkey_entry& e, uint32_t code) {
    return (e.keycode != 0 && e.keycode == keypad_equivalent(code)) ||
           (e.alt_keycode != 0 && e.alt_keycode == code);
}

void raise_event_key(onkey_entry& e, uint32_t code) {
    e.pending = e.state == 1 ? uint8_t(e.pending + 1) : 1;
    frame.vxevent.store(1);
    program_wake.signal();
    keyup_mask_add(code);
}

bool event_key_hit(uint32_t code) {
    uint8_t scan = event_scan_of(code);
    for (int32_t i = 15; i <= 29; ++i) {
        onkey_entry& e = keyboard.onkey[i];
        if (e.state != 0 && e.handler != 0 && e.user_scan != 0 && e.user_scan == scan &&
            user_flags_match(e.user_flags, code)) {
            raise_event_key(e, code);
            return true;
        }
    }
    for (onkey_entry& e : keyboard.onkey) {
        if (e.state != 0 && e.handler != 0 && entry_matches_code(e, code)) {
            raise_event_key(e, code);
            return true;
        }
    }
    return false;
}

// A function key with a string types that string instead of itself.
bool typed_function_key_string(uint32_t code) {
    for (const onkey_entry& e : keyboard.onkey) {
        const function_key_string& s = e.key_string;
        if (s.assigned == 0 || s.length == 0 || !entry_matches_code(e, code)) {
            continue;
        }
        keyup_mask_add(code);
        for (int32_t i = 0; i < s.length; ++i) {
            keyboard.injecting = 1;
            keydown_locked(s.data[i]);
            keyup_locked(s.data[i]);
            keyboard.injecting = 0;
        }
        return true;
    }
    return false;
}

// Close request from Break or Alt+F4: it accumulates while closing is blocked.
void request_exit(uint32_t code) {
    if (frame.exit_blocked.load() != 0) {
        frame_request_exit(code == key_code_break ? 2 : 1);
    } else {
        frame.close_program.store(1);
        main_loop_wake.signal();
    }
}

// The steps of a key press up to the buffer entry; true when the press stops early.
bool key_press_consumed(uint32_t code) {
    if (code == key_code_break || (code == key_code_f4 && alt_held())) {
        request_exit(code);
        return true;
    }
    if ((frame.suspend_program.load() & 1) != 0) {
        frame.suspend_program.fetch_and(uint8_t(~1u));  // the key only resumes the program
        program_wake.signal();
        return true;
    }
    if (code == key_code_pause || (code == key_code_num_lock && ctrl_held())) {
        frame.suspend_program.fetch_or(1);
        frame.vxevent.store(1);
        program_wake.signal();  // a key wait takes the pause at once
        update_shift_state_locked();
        return true;
    }
    if (code == 13 && alt_held() && display_requests.fullscreen_allowedmode.load() >= 0) {
        step_full_screen();
        return true;
    }
    if (keyboard.injecting == 0 && event_key_hit(code)) {
        return true;
    }
    return typed_function_key_string(code);
}

}  // namespace

// ---- keydown and keyup ----

void keydown_locked(uint32_t code) {
    if (code == 0) {
        code = key_code_nul;
    }
    if (code == key_code_insert) {
        keyboard.insert_was_held = held_key_index(key_code_insert) >= 0 ? 1 : 0;
    }
    held_key_add(code);
    if (!key_press_consumed(code)) {
        keyhit_append(code, false);
        translate_and_insert(code);
    }
    keyboard.sleep_break.store(1);
}

void keyup_locked(uint32_t code) {
    if (code == 0) {
        code = key_code_nul;
    }
    held_key_remove(code);
    if (keyup_mask_take(code)) {
        return;  // its press was taken by an event key or a function-key string
    }
    keyhit_append(code, true);
    if (code <= 255 || code == key_code_nul) {
        int32_t scan = key_table[code == key_code_nul ? 0 : code][1];
        if (scan != 0) {
            scancodeup(scan);
        }
    } else if (code <= 0xFFFF || is_keypad_code(code)) {
        const key_table_row& row = key_table[extended_row(code)];
        if (row[2] != 0) {
            scancodeup(row[1]);
        }
        if (code == key_code_insert) {
            update_shift_state_locked();
        }
    } else if (is_modifier_code(code)) {
        scancodeup(modifier_scan(code));
        update_shift_state_locked();
    } else if (code == key_code_sysreq || code == key_code_pause) {
        update_shift_state_locked();
    }
}

// ---- The locking entry points ----

void keydown(uint32_t code) {
    std::lock_guard<std::mutex> lock(keyboard.key_lock);
    keydown_locked(code);
}
void keyup(uint32_t code) {
    std::lock_guard<std::mutex> lock(keyboard.key_lock);
    keyup_locked(code);
}
void keydown_ascii(uint32_t code) {
    keydown(code);
}
void keydown_vk(uint32_t code) {
    keydown(code);
}
void keyup_ascii(uint32_t code) {
    keyup(code);
}
void keyup_vk(uint32_t code) {
    keyup(code);
}

int32_t keyheld(uint32_t code) {
    std::lock_guard<std::mutex> lock(keyboard.key_lock);
    return keyheld_locked(code) ? 1 : 0;
}

void update_shift_state() {
    std::lock_guard<std::mutex> lock(keyboard.key_lock);
    update_shift_state_locked();
}

void key_window_focus(int32_t has_focus) {
    std::lock_guard<std::mutex> lock(keyboard.key_lock);
    keyboard.window_has_focus.store(has_focus != 0 ? 1 : 0);
    if (has_focus != 0) {
        return;
    }
    // Last pressed first; each release takes its key out of the list.
    for (int32_t i = keyboard.keyheld_n - 1; i >= 0; --i) {
        const uint32_t code = keyboard.keyheld_buffer[i];
        const bool follows_the_system = code == key_code_num_lock || code == key_code_caps_lock ||
                                        code == key_code_scroll_lock_state ||
                                        code == key_code_insert_state;
        if (!follows_the_system) {
            keyup_locked(code);
        }
    }
}

void vexa_custom_event(int32_t kind, uint32_t key_code) {
    if (key_code != key_code_pause && key_code != key_code_break) {
        return;
    }
    if (kind == custom_event_key_down) {
        keydown_vk(key_code);
    } else if (kind == custom_event_key_up) {
        keyup_vk(key_code);
    }
}
