// What the input layer offers the frame, the window backend and the editor: the key codes and the
// key translation table, the keyboard buffer in emulated memory, the key sink and key events that
// the window backend feeds, the function keys, character input with the key wait, and line input.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <vector>

struct vxs;

// ---- Key codes ----
// Characters are 1 to 255, extended keys scan * 256, keypad, modifier and lock keys 100000-based.
inline constexpr uint32_t key_code_nul = 200013;  // a character event with code 0
inline constexpr uint32_t key_code_insert = 0x5200;
inline constexpr uint32_t key_code_delete = 0x5300;
inline constexpr uint32_t key_code_f4 = 0x3E00;
inline constexpr uint32_t key_code_keypad_first = 100256;         // keypad 0 with Num Lock
inline constexpr uint32_t key_code_keypad_last = 100271;          // keypad Enter
inline constexpr uint32_t key_code_keypad_point = 100266;         // last of the Num Lock digit keys
inline constexpr uint32_t key_code_keypad_nolock_first = 200000;  // keypad Insert without Num Lock
inline constexpr uint32_t key_code_keypad_nolock_last = 200010;   // keypad Delete without Num Lock
inline constexpr uint32_t key_code_num_lock = 100300;
inline constexpr uint32_t key_code_caps_lock = 100301;
inline constexpr uint32_t key_code_scroll_lock = 100302;
inline constexpr uint32_t key_code_right_shift = 100303;
inline constexpr uint32_t key_code_left_shift = 100304;
inline constexpr uint32_t key_code_right_ctrl = 100305;
inline constexpr uint32_t key_code_left_ctrl = 100306;
inline constexpr uint32_t key_code_right_alt = 100307;
inline constexpr uint32_t key_code_left_alt = 100308;
inline constexpr uint32_t key_code_sysreq = 100317;
inline constexpr uint32_t key_code_pause = 100019;
inline constexpr uint32_t key_code_break = 100318;
inline constexpr uint32_t key_code_scroll_lock_state = 200011;  // held while Scroll Lock is on
inline constexpr uint32_t key_code_insert_state = 200012;       // held while Insert mode is on

// The modifier bits that come with a character to the key sink.
inline constexpr int32_t key_modifier_shift = 1;
inline constexpr int32_t key_modifier_ctrl = 2;
inline constexpr int32_t key_modifier_alt = 4;

// ---- The key translation table ----
// Row c (0..255) is character c, row 256 + scan an extended key, rows 512..527 the keypad.
// Columns: 1 scan code, 2 alone, 3 Shift, 4 Ctrl, 5 Alt, 6 keypad digit with Num Lock, 9 the
// same with Shift. A result of 0 leaves no entry; one with any of bits 8..15 set is character 0
// with scan byte result / 256; any other result is the character itself.
inline constexpr int32_t key_table_rows = 536;
inline constexpr int32_t key_table_columns = 10;
using key_table_row = std::array<int32_t, key_table_columns>;
extern const std::array<key_table_row, key_table_rows> key_table;

// ---- The keyboard buffer in the BIOS data area of emulated memory ----
inline constexpr uint32_t keybuf_head_address = 0x41A;  // offset from 0x400 of the next entry
inline constexpr uint32_t keybuf_tail_address = 0x41C;  // offset from 0x400 of the next free one
inline constexpr uint8_t keybuf_first = 0x1E;           // entries at 0x41E .. 0x43D
inline constexpr uint8_t keybuf_end = 0x3E;             // an index reaching this wraps to 0x1E
inline constexpr uint32_t shift_state_address_1 = 0x417;
inline constexpr uint32_t shift_state_address_2 = 0x418;
inline constexpr uint32_t shift_state_address_3 = 0x496;

// Resets the keyboard state: empty buffer, queues and held keys, the event-key codes filled in.
void keyboard_init();

// Start-up step: held keys and lock states as the window system reports them.
void keyboard_seed_from_platform();
// Main-loop step: follow the operating system's lock states.
void keyboard_follow_lock_states();

// ---- The key sink ----
// The window backend hands every key to the input model here. A character comes as the keyboard
// typed it (Ctrl+letter as its control code), with the modifier bits held; every other key by its
// special-key number below. `down` is 1 for a press, 0 for a release.
namespace special_key {
inline constexpr int32_t f1 = 1, f2 = 2, f3 = 3, f4 = 4, f5 = 5, f6 = 6, f7 = 7, f8 = 8, f9 = 9,
                         f10 = 10;
inline constexpr int32_t f11 = 11, f12 = 12;
inline constexpr int32_t left = 100, up = 101, right = 102, down = 103;
inline constexpr int32_t page_up = 104, page_down = 105, home = 106, end = 107, insert = 108;
inline constexpr int32_t shift_l = 112, shift_r = 113, ctrl_l = 114, ctrl_r = 115, alt_l = 116,
                         alt_r = 117;
}  // namespace special_key
void key_sink_character(int32_t key, int32_t down, int32_t modifiers);
void key_sink_special(int32_t key, int32_t down);

// Keys the window library does not report (Pause, Break), delivered by the window backend's hooks:
// the kind says which.
inline constexpr int32_t custom_event_key_down = 1;
inline constexpr int32_t custom_event_key_up = 2;
void vexa_custom_event(int32_t kind, uint32_t key_code);

// ---- Key events (each takes the key-event lock) ----
void keydown(uint32_t code);
void keyup(uint32_t code);
void keydown_ascii(uint32_t code);
void keydown_vk(uint32_t code);
void keyup_ascii(uint32_t code);
void keyup_vk(uint32_t code);
// 1 while the key is down; a digit, ".", "/", "*", "-", "+", Enter or a cursor-block key also
// counts as down while its keypad twin is down.
int32_t keyheld(uint32_t code);
// Rewrites the BIOS shift-state bytes from the held keys.
void update_shift_state();
// The window gained (1) or lost (0) the keyboard focus. On a loss every key held down is let
// go as if the window had seen its release, since the release goes to another window; the lock
// states, which follow the operating system, stay.
void key_window_focus(int32_t has_focus);

// ---- Function keys and the function-key line ----
void key_assign(int32_t n, vxs* text);
void key_on();
void key_off();
void key_list();
void key_update();

// ---- Character input ----
vxs* vxs_inkey();
vxs* func_input(int32_t n, int32_t file_number, int32_t passed);
void sub__keyclear(int32_t which, int32_t passed);
int32_t func__keyhit();
// The program thread's wait for a key: returns at once when the keyboard buffer holds an entry,
// else as the program thread is woken (`program_wake`: a key, a pause begun or ended, the stop,
// an event to check), and with `longest` also when that has passed. True when a key is waiting;
// the caller looks at its other reasons to stop waiting and comes back.
bool key_wait();
bool key_wait(std::chrono::milliseconds longest);

// Line input

// The type word of an INPUT target: the size of a number in bits (8, 16, 32, 64; 256 for the
// extended type) in bits 0..8, and these flags.
inline constexpr uint32_t input_type_size_mask = 0x1FF;
inline constexpr uint32_t input_type_unsigned = 0x10000000;
inline constexpr uint32_t input_type_float = 0x20000000;
inline constexpr uint32_t input_type_string = 0x40000000;
// With input_type_string on target 1: the whole line goes into that string, commas and quotation
// marks included.
inline constexpr uint32_t input_type_whole_line = 0x200;

// The targets of the next `vxs_input`, filled by the statement code: entry i (from 1) holds the
// type word and the address of target i (a `vxs` for strings). Entry 0 is unused.
struct line_input_state {
    std::vector<uint32_t> vxs_input_variabletypes = std::vector<uint32_t>(1, 0);
    std::vector<void*> vxs_input_variableoffsets = std::vector<void*>(1, nullptr);
};

extern line_input_state line_input;

// INPUT: reads one line from the keyboard into targets 1..n of the tables above, checking the
// line after every keystroke. `newline` 1 moves the cursor to the next line afterwards. Returns
// at once, restoring nothing, when the program is being stopped.
void vxs_input(int32_t n, int32_t newline);

// Reads an "&H", "&O" or "&B" number: 1 with its value (0 for "&" and the bare prefixes) when the
// text is one or the beginning of one, 0 when it is not.
int32_t hexoct2uint64(const uint8_t* text, int32_t length, uint64_t* value);

// One target of an INPUT statement: its type word and its address, from the variable's type.
struct input_target {
    uint32_t type = 0;
    void* address = nullptr;

    input_target(uint32_t type_word, void* variable) : type(type_word), address(variable) {}
    input_target(float* v) : type(input_type_float | 32), address(v) {}
    input_target(double* v) : type(input_type_float | 64), address(v) {}
    input_target(long double* v) : type(input_type_float | 256), address(v) {}
    input_target(int8_t* v) : type(8), address(v) {}
    input_target(int16_t* v) : type(16), address(v) {}
    input_target(int32_t* v) : type(32), address(v) {}
    input_target(int64_t* v) : type(64), address(v) {}
    input_target(uint8_t* v) : type(input_type_unsigned | 8), address(v) {}
    input_target(uint16_t* v) : type(input_type_unsigned | 16), address(v) {}
    input_target(uint32_t* v) : type(input_type_unsigned | 32), address(v) {}
    input_target(uint64_t* v) : type(input_type_unsigned | 64), address(v) {}
    input_target(vxs* s) : type(input_type_string), address(s) {}
};

// LINE INPUT's target: the whole line into one string.
inline input_target input_whole_line(vxs* s) {
    return input_target(input_type_string | input_type_whole_line, s);
}

// How the statement was written: a question mark after the prompt, and a semicolon that keeps
// the cursor after the typed text instead of moving it to the next line.
inline constexpr int32_t input_question_mark = 1;
inline constexpr int32_t input_no_line_end = 2;

// A whole INPUT statement, so that the program body keeps one line per statement:
//   INPUT "", SCR        input_statement(vxs_new_txt(""), 0, {&SCR});
//   INPUT "X, Y"; A, B   input_statement(vxs_new_txt("X, Y"), input_question_mark, {&A, &B});
// Prints the prompt, fills the target tables, reads the line, and ends the program (`end`) when
// it is being stopped. With an error pending it does nothing.
void input_statement(vxs* prompt, int32_t flags, std::initializer_list<input_target> targets);
