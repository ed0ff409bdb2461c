// Placeholders until the keyboard lands.
#include "runtime/input/input.h"

// Every function here has an empty body, so start-up, lock-state and key-event calls that land
// here change no keyboard state.
void keyboard_init() {}
void keyboard_seed_from_platform() {}
void keyboard_follow_lock_states() {}
void GLUT_KEYBOARD_FUNC(unsigned char, int, int) {}
void GLUT_KEYBOARDUP_FUNC(unsigned char, int, int) {}
void GLUT_SPECIAL_FUNC(int, int, int) {}
void GLUT_SPECIALUP_FUNC(int, int, int) {}
void vexa_custom_event(int32_t, uint32_t) {}
