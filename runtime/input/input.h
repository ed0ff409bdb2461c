// Key events, key tables and the keyboard buffer; character input; line input.
#pragma once

#include <cstdint>

// Resets the keyboard state and builds the key tables (start-up).
void keyboard_init();

// Start-up step: held keys and lock states taken from the operating system (runtime/platform).
void keyboard_seed_from_platform();
// Main-loop step: follow the operating system's lock states.
void keyboard_follow_lock_states();

// The window thread's key callbacks.
void GLUT_KEYBOARD_FUNC(unsigned char key, int x, int y);
void GLUT_KEYBOARDUP_FUNC(unsigned char key, int x, int y);
void GLUT_SPECIAL_FUNC(int key, int x, int y);
void GLUT_SPECIALUP_FUNC(int key, int x, int y);

// Keys freeglut does not report (Pause, Break), delivered by runtime/platform: kind 1 = key down,
// 2 = key up.
void vexa_custom_event(int32_t kind, uint32_t key_code);
