// The key sink: the window backend hands every key here, a character with the modifier bits held
// or a special key by its number, and the sink turns it into key codes for the key events.
#include "runtime/input/input.h"
#include "runtime/input/key_internal.h"

void key_sink_character(int32_t key, int32_t down, int32_t modifiers) {
    key &= 0xFF;
    if ((modifiers & key_modifier_ctrl) != 0) {
        // The library reports Ctrl+letter as the control code; the key table wants the letter.
        if (key == 10) {
            key = 13;
        }
        if (key >= 1 && key <= 26) {
            key += (modifiers & key_modifier_shift) != 0 ? 64 : 96;
        }
    }
    if (key == 127) {  // the Delete key
        down != 0 ? keydown_vk(key_code_delete) : keyup_vk(key_code_delete);
        return;
    }
    down != 0 ? keydown_ascii(uint32_t(key)) : keyup_ascii(uint32_t(key));
}

namespace {

uint32_t special_key_code(int32_t key) {
    if (key >= special_key::f1 && key <= special_key::f10) {
        return 0x3B00 + 256 * uint32_t(key - special_key::f1);
    }
    switch (key) {
        case special_key::f11:
            return 0x8500;
        case special_key::f12:
            return 0x8600;
        case special_key::left:
            return 0x4B00;
        case special_key::up:
            return 0x4800;
        case special_key::right:
            return 0x4D00;
        case special_key::down:
            return 0x5000;
        case special_key::page_up:
            return 0x4900;
        case special_key::page_down:
            return 0x5100;
        case special_key::home:
            return 0x4700;
        case special_key::end:
            return 0x4F00;
        case special_key::insert:
            return key_code_insert;
        case special_key::shift_l:
            return key_code_left_shift;
        case special_key::shift_r:
            return key_code_right_shift;
        case special_key::ctrl_l:
            return key_code_left_ctrl;
        case special_key::ctrl_r:
            return key_code_right_ctrl;
        case special_key::alt_l:
            return key_code_left_alt;
        case special_key::alt_r:
            return key_code_right_alt;
        default:
            return 0;
    }
}

}  // namespace

void key_sink_special(int32_t key, int32_t down) {
    uint32_t code = special_key_code(key);
    if (code == 0) {
        return;
    }
    if (down != 0) {
        // A press that reaches the window means the window has the keyboard.
        keyboard.window_has_focus.store(1);
    } else if (keyboard.window_has_focus.load() == 0 && keyheld(code) == 0) {
        // Without the input focus only the release of a key that is down gets through.
        return;
    }
    down != 0 ? keydown_vk(code) : keyup_vk(code);
}
