// The window library's key callbacks and the focus callback: each hands its key to the input
// model's key sink, whose modifier bits and special-key numbers are the library's own.
#include <GL/freeglut.h>

#include "runtime/input/input.h"
#include "runtime/window/window_internal.h"

// Passes key presses, key releases and window entry changes from freeglut straight on to the key
// sink, keeping no state here. Modifier bits and special-key numbers go through untranslated, so
// the assertions stop the build if either side's values drift apart.
static_assert(key_modifier_shift == GLUT_ACTIVE_SHIFT && key_modifier_ctrl == GLUT_ACTIVE_CTRL &&
              key_modifier_alt == GLUT_ACTIVE_ALT);
static_assert(special_key::f1 == GLUT_KEY_F1 && special_key::f10 == GLUT_KEY_F10 &&
              special_key::f11 == GLUT_KEY_F11 && special_key::f12 == GLUT_KEY_F12);
static_assert(special_key::left == GLUT_KEY_LEFT && special_key::up == GLUT_KEY_UP &&
              special_key::right == GLUT_KEY_RIGHT && special_key::down == GLUT_KEY_DOWN);
static_assert(special_key::page_up == GLUT_KEY_PAGE_UP &&
              special_key::page_down == GLUT_KEY_PAGE_DOWN && special_key::home == GLUT_KEY_HOME &&
              special_key::end == GLUT_KEY_END && special_key::insert == GLUT_KEY_INSERT);
static_assert(special_key::shift_l == GLUT_KEY_SHIFT_L &&
              special_key::shift_r == GLUT_KEY_SHIFT_R && special_key::ctrl_l == GLUT_KEY_CTRL_L &&
              special_key::ctrl_r == GLUT_KEY_CTRL_R && special_key::alt_l == GLUT_KEY_ALT_L &&
              special_key::alt_r == GLUT_KEY_ALT_R);

// The position arguments are ignored. The modifiers are read inside the callback because
// glutGetModifiers is only valid while an input callback runs.
void GLUT_KEYBOARD_FUNC(unsigned char key, int, int) {
    key_sink_character(key, 1, glutGetModifiers());
}
void GLUT_KEYBOARDUP_FUNC(unsigned char key, int, int) {
    key_sink_character(key, 0, glutGetModifiers());
}
// Unlike the character callbacks, this sends no modifier bits; Shift, Ctrl and Alt have
// special-key numbers of their own among those asserted above.
void GLUT_SPECIAL_FUNC(int key, int, int) {
    key_sink_special(key, 1);
}
void GLUT_SPECIALUP_FUNC(int key, int, int) {
    key_sink_special(key, 0);
}

void GLUT_ENTRY_FUNC(int state) {
    // GLUT_ENTERED gives 1 and every other state, such as GLUT_LEFT, gives 0.
    key_window_focus(state == GLUT_ENTERED ? 1 : 0);
}
