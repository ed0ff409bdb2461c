// The window library's key callbacks and the mapping of its key numbers to our key codes, and the
// focus callback. Only the callbacks touch the library (for the modifier state and its entry
// values); the rest is plain C++.
#include <GL/freeglut.h>

#include "runtime/input/input.h"

static_assert(key_modifier_shift == GLUT_ACTIVE_SHIFT && key_modifier_ctrl == GLUT_ACTIVE_CTRL &&
              key_modifier_alt == GLUT_ACTIVE_ALT);

void GLUT_key_ascii(int32_t key, int32_t down, int32_t modifiers) {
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
    if (key >= GLUT_KEY_F1 && key <= GLUT_KEY_F10) {
        return 0x3B00 + 256 * uint32_t(key - GLUT_KEY_F1);
    }
    switch (key) {
        case GLUT_KEY_F11:
            return 0x8500;
        case GLUT_KEY_F12:
            return 0x8600;
        case GLUT_KEY_LEFT:
            return 0x4B00;
        case GLUT_KEY_UP:
            return 0x4800;
        case GLUT_KEY_RIGHT:
            return 0x4D00;
        case GLUT_KEY_DOWN:
            return 0x5000;
        case GLUT_KEY_PAGE_UP:
            return 0x4900;
        case GLUT_KEY_PAGE_DOWN:
            return 0x5100;
        case GLUT_KEY_HOME:
            return 0x4700;
        case GLUT_KEY_END:
            return 0x4F00;
        case GLUT_KEY_INSERT:
            return key_code_insert;
        case GLUT_KEY_SHIFT_L:
            return key_code_left_shift;
        case GLUT_KEY_SHIFT_R:
            return key_code_right_shift;
        case GLUT_KEY_CTRL_L:
            return key_code_left_ctrl;
        case GLUT_KEY_CTRL_R:
            return key_code_right_ctrl;
        case GLUT_KEY_ALT_L:
            return key_code_left_alt;
        case GLUT_KEY_ALT_R:
            return key_code_right_alt;
        default:
            return 0;
    }
}

}  // namespace

void GLUT_key_special(int32_t key, int32_t down) {
    uint32_t code = special_key_code(key);
    if (code == 0) {
        return;
    }
    if (keyboard.window_has_focus.load() == 0) {
        // Without the input focus only the release of a key that is down gets through.
        if (down != 0 || keyheld(code) == 0) {
            return;
        }
    }
    down != 0 ? keydown_vk(code) : keyup_vk(code);
}

void GLUT_KEYBOARD_FUNC(unsigned char key, int, int) {
    GLUT_key_ascii(key, 1, glutGetModifiers());
}
void GLUT_KEYBOARDUP_FUNC(unsigned char key, int, int) {
    GLUT_key_ascii(key, 0, glutGetModifiers());
}
void GLUT_SPECIAL_FUNC(int key, int, int) {
    GLUT_key_special(key, 1);
}
void GLUT_SPECIALUP_FUNC(int key, int, int) {
    GLUT_key_special(key, 0);
}

void GLUT_ENTRY_FUNC(int state) {
    key_window_focus(state == GLUT_ENTERED ? 1 : 0);
}
