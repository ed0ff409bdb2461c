// Pieces of the keyboard that its files share: the `keyboard` state, key-event processing with
// the key-event lock already held, the keyboard buffer ring in emulated memory, and the key-code
// helpers.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/input/input.h"

// A function-key string. The window thread reads it while the program thread may move string
// bytes, so it lives here, in storage of its own that never moves, not in the string area.
inline constexpr int32_t key_string_capacity = 15;
struct function_key_string {
    uint8_t assigned = 0;  // 0 until the first KEY n, text
    int32_t length = 0;
    uint8_t data[key_string_capacity] = {};
};

// One entry of the event-key table, indexed by KEY number: 1..10 F1..F10, 11..14 Up, Left,
// Right, Down, 15..29 user-defined keys, 30 and 31 F11 and F12.
struct onkey_entry {
    uint32_t handler = 0;  // non-zero when an ON KEY handler is set
    uint64_t handler_arg = 0;
    uint8_t state = 0;    // ON KEY state
    uint8_t pending = 0;  // undelivered events
    uint32_t keycode = 0;
    uint32_t alt_keycode = 0;
    uint8_t user_scan = 0;
    uint8_t user_flags = 0;
    function_key_string key_string;
};

// Everything the keyboard remembers between key events. Key events arrive on the window thread
// (and the lock-key follow-up on the main-loop thread); they are serialised by `key_lock`, which
// the program thread also takes to change function-key strings or to read the queues. The
// keyboard buffer itself lives in emulated memory and needs no lock between its one producer
// (key events) and its one consumer (the program thread): see key_buffer.cpp. The state costs
// about 70 KB, most of it the key-hit queue; nothing in it is allocated per key.
struct keyboard_state {
    std::mutex key_lock;

    // Keys that are down, each once, in press order, with the binding value each was pressed
    // with. The caller of a key-down may set `bindkey` first; the key-down takes it and resets it.
    static constexpr int32_t keyheld_initial_size = 64;
    std::vector<uint32_t> keyheld_buffer = std::vector<uint32_t>(keyheld_initial_size, 0);
    std::vector<int64_t> keyheld_bind = std::vector<int64_t>(keyheld_initial_size, 0);
    int32_t keyheld_n = 0;
    int32_t keyheld_size = keyheld_initial_size;
    int64_t bindkey = 0;

    std::array<onkey_entry, 32> onkey{};

    // Codes whose release is swallowed; a cleared slot holds 0.
    std::array<uint32_t, 256> keyup_mask{};
    int32_t keyup_mask_last = -1;

    // Key presses (code) and releases (negated code) in the low 32 bits; bit 32 marks a keypad key.
    static constexpr uint32_t keyhit_size = 8192;
    std::array<uint64_t, keyhit_size> keyhit{};
    uint32_t keyhit_next = 0;
    uint32_t keyhit_nextfree = 0;

    // Raw scan codes: a press appends its scan code, a release scan code + 128.
    std::array<uint8_t, 256> port60h_event{};
    int32_t port60h_events = 0;

    // A key press ends a SLEEP wait.
    std::atomic<int32_t> sleep_break{0};

    // Set while the bytes of a function-key string are being typed.
    uint8_t injecting = 0;
    // Whether Insert was already down when its press arrived (Insert mode toggles on a new press).
    uint8_t insert_was_held = 0;

    // Cleared while the window has no input focus (see `key_window_focus`); set again by any key
    // press that reaches the window.
    std::atomic<int32_t> window_has_focus{1};

    // The function-key line on the bottom row.
    int32_t key_display = 0;
    int32_t key_display_state = 0;
    int32_t key_display_redraw = 0;
};

extern keyboard_state keyboard;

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
