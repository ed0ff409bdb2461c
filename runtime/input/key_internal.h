// Pieces of the keyboard that its files share: key-event processing with the key-event lock
// already held, the keyboard buffer ring in emulated memory, and the key-code helpers.
#pragma once

#include <cstdint>

#include "runtime/input/input.h"

// ---- Key events; the caller holds keyboard.key_lock ----
void keydown_locked(uint32_t code);
void keyup_locked(uint32_t code);
bool keyheld_locked(uint32_t code);
void update_shift_state_locked();
void held_key_add(uint32_t code);
void held_key_remove(uint32_t code);

// ---- Key codes ----
inline bool is_keypad_code(uint32_t code) {
    return (code >= key_code_keypad_first && code <= key_code_keypad_last) ||
           (code >= key_code_keypad_nolock_first && code <= key_code_keypad_nolock_last);
}
// A keypad code as the character or extended key it stands for; any other code unchanged.
uint32_t keypad_equivalent(uint32_t code);

// ---- The keyboard buffer ring (one producer: key events; one consumer: the program thread) ----
// Empties the ring: head and tail 0x1E, their high bytes 0.
void keybuf_reset();
// Appends an entry; a full ring drops it. Key-event side only.
void keybuf_insert(uint8_t character, uint8_t scan);
// Takes the oldest entry; false when the ring is empty. Program-thread side only.
bool keybuf_take(uint8_t& character, uint8_t& scan);

// ---- Held keys, modifiers and the queues; the caller holds keyboard.key_lock ----
int32_t held_key_index(uint32_t code);  // position in the held-key list, -1 when not down
bool shift_held();
bool ctrl_held();
bool alt_held();
inline bool is_modifier_code(uint32_t code) {
    return code >= key_code_num_lock && code <= key_code_left_alt;
}
uint8_t modifier_scan(uint32_t code);
void scancodedown(int32_t scan);
void scancodeup(int32_t scan);
void keyhit_append(uint32_t code, bool release);
void keyup_mask_add(uint32_t code);
bool keyup_mask_take(uint32_t code);
