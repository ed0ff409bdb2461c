// Key presses through the callbacks into the keyboard buffer, and what else a press does: exit,
// pause and full-screen requests, event keys, the held keys, shift-state bytes and queues.
#include <gtest/gtest.h>

#include "tests/input/keyboard_support.h"

using EditorKeyPresses = EditorKeysTest;
using KeyEvents = RuntimeTest;

namespace {

using namespace special_key;

// An empty entries list means that the key must leave nothing in the buffer.
struct editor_key_case {
    const char* name;
    user_key key;
    std::vector<buffer_entry> entries;
};

TEST_F(EditorKeyPresses, each_editor_key_leaves_its_buffer_entries) {
    // Backspace and Ctrl+H both give character 8 and differ in the scan code, 14 against 35. F8
    // types CHR$(8) and leaves the same pair as Backspace, so a program cannot tell those two
    // apart from the buffer.
    const editor_key_case cases[] = {
        {"a", ch('a'), {{97, 30}}},
        {"Shift+a", ch('A', key_modifier_shift), {{65, 30}}},
        {"8 (main row, or keypad with Num Lock)", ch('8'), {{56, 9}}},
        {"Space", ch(' '), {{32, 57}}},
        {"F1", special(f1), {{1, 0}}},
        {"F2", special(2), {{2, 0}}},
        {"F3", special(3), {{3, 0}}},
        {"F8", special(f8), {{8, 14}}},
        {"Shift+F1", special(f1, key_modifier_shift), {{1, 0}}},
        {"Ctrl+F8", special(f8, key_modifier_ctrl), {{127, 14}}},
        {"Alt+F8", special(f8, key_modifier_alt), {{0, 14}}},
        {"F11", special(f11), {{0, 133}}},
        {"Up, or keypad 8 without Num Lock", special(up), {{0, 72}}},
        {"Backspace", ch(8), {{8, 14}}},
        {"Ctrl+H", ch(8, key_modifier_ctrl), {{8, 35}}},
        {"Ctrl+A", ch(1, key_modifier_ctrl), {{1, 30}}},
        {"Ctrl+B", ch(2, key_modifier_ctrl), {{2, 48}}},
        {"Ctrl+C", ch(3, key_modifier_ctrl), {{3, 46}}},
        {"Enter", ch(13), {{13, 28}}},
        {"Escape", ch(27), {{27, 1}}},
        {"Alt+F4", special(f4, key_modifier_alt), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing just the buffer keeps the function-key strings from SetUp, which a new
        // runtime_init would put at risk.
        sub__keyclear(1, 1);
        type_key(c.key);
        EXPECT_EQ(buffer_entries(), c.entries);
        EXPECT_EQ(keyboard.keyheld_n, 0) << "every key and modifier is up again";
    }
    EXPECT_EQ(frame.close_program.load(), 1) << "Alt+F4 asks the program to close";
}

TEST_F(EditorKeyPresses, the_buffer_holds_fifteen_keys_and_loses_the_sixteenth) {
    // a to p is sixteen keys. The ring from 0x1E up to 0x3E has sixteen two-byte slots, but one
    // must stay free, because equal head and tail mean empty.
    for (char c = 'a'; c <= 'p'; ++c) {
        type_key(ch(c));
    }
    auto entries = buffer_entries();
    ASSERT_EQ(entries.size(), 15u);
    EXPECT_EQ(entries.front(), buffer_entry(97, 30));
    // The newest key is the one lost: "o", the fifteenth, is still last and "p" was dropped.
    EXPECT_EQ(entries.back(), buffer_entry('o', 24));
    // Reading one makes room again, across the wrap of the ring.
    EXPECT_EQ(take_string(vxs_inkey()), "a");
    // With the first key at 0x1E, fifteen keys end at 0x3A, so "q" goes into the last slot, 0x3C,
    // and the tail wraps to 0x1E.
    type_key(ch('q'));
    EXPECT_EQ(buffer_entries().back(), buffer_entry('q', 16));
    EXPECT_EQ(buffer_entries().size(), 15u);
}

TEST_F(EditorKeyPresses, a_function_key_string_is_typed_and_the_key_itself_is_not_seen) {
    key_sink_special(f1, 1);
    // The queue reports the string's one character, CHR$(1), as pressed and released. Both reports
    // come from the press of F1, before the key goes up.
    EXPECT_EQ(func__keyhit(), 1);
    EXPECT_EQ(func__keyhit(), -1);
    EXPECT_EQ(func__keyhit(), 0);
    key_sink_special(f1, 0);
    EXPECT_EQ(func__keyhit(), 0) << "the release of F1 is swallowed";
    // A key without a string is reported both ways.
    key_sink_special(up, 1);
    key_sink_special(up, 0);
    // A key without a character is reported as its scan code in the high byte: Up is 72, or 0x48,
    // giving 0x4800. The release is the same number negated.
    EXPECT_EQ(func__keyhit(), 0x4800);
    EXPECT_EQ(func__keyhit(), -0x4800);
}

// close_program and exit_value are alternatives: an exit key sets the first when closing is
// allowed and adds its own value, 1 for Alt+F4 or 2 for Break, to the second when it is blocked.
struct exit_case {
    const char* name;
    bool blocked;
    bool use_break;
    int32_t close_program;
    int32_t exit_value;
};

TEST_F(KeyEvents, break_and_alt_f4_close_or_accumulate_while_closing_is_blocked) {
    const exit_case cases[] = {
        {"Alt+F4", false, false, 1, 0},
        {"Break", false, true, 1, 0},
        {"Alt+F4 blocked", true, false, 0, 1},
        {"Break blocked", true, true, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fresh runtime comes before exit_blocked is set, so the requests of one case cannot
        // show up in the next and the setting is not reset.
        runtime_init();
        frame.exit_blocked = c.blocked ? 1 : 0;
        if (c.use_break) {
            // The first argument is 1 for the press and 2 for the release, so Break goes down and
            // up like an ordinary key.
            vexa_custom_event(1, key_code_break);
            vexa_custom_event(2, key_code_break);
        } else {
            type_key(special(special_key::f4, key_modifier_alt));
        }
        EXPECT_EQ(frame.close_program.load(), c.close_program);
        EXPECT_EQ(frame.exit_value.load(), c.exit_value);
        EXPECT_TRUE(buffer_entries().empty());
    }
    // Only Pause and Break come through the custom event.
    runtime_init();
    // Letters have their own callback, so one sent this way must be ignored and not typed.
    vexa_custom_event(1, 'a');
    EXPECT_TRUE(buffer_entries().empty());
}

TEST_F(KeyEvents, pause_holds_until_the_next_key_which_is_discarded) {
    for (bool ctrl_num_lock : {false, true}) {
        SCOPED_TRACE(ctrl_num_lock ? "Ctrl+Num Lock" : "Pause");
        runtime_init();
        if (ctrl_num_lock) {
            // Ctrl is held while Num Lock goes down and is let go afterwards. That release must
            // not end the pause, which the check of suspend_program relies on.
            key_sink_special(special_key::ctrl_l, 1);
            keydown_vk(key_code_num_lock);
            key_sink_special(special_key::ctrl_l, 0);
        } else {
            vexa_custom_event(1, key_code_pause);
            vexa_custom_event(2, key_code_pause);
        }
        // Pause is bit 0 of suspend_program, so the check masks the rest. After the resuming key
        // the whole value must be 0.
        EXPECT_EQ(frame.suspend_program.load() & 1, 1);
        EXPECT_EQ(frame.vxevent.load(), 1);
        type_key(ch('x'));
        EXPECT_EQ(frame.suspend_program.load(), 0);
        EXPECT_TRUE(buffer_entries().empty()) << "the resuming key is not delivered";
        // A second key shows that the pause swallowed just one: "y" arrives as usual with its scan
        // code 21.
        type_key(ch('y'));
        EXPECT_EQ(buffer_entries(), std::vector<buffer_entry>({{'y', 21}}));
    }
}

// Each step is the state expected after one more Alt+Enter. The steps run on from each other
// without a reset, so their order matters.
struct full_screen_case {
    const char* name;
    int32_t allowed_mode;
    int32_t allowed_smooth;
    std::vector<std::pair<int32_t, int32_t>> steps;  // (full_screen_set, fullscreen_smooth)
};

TEST_F(KeyEvents, alt_enter_steps_through_the_allowed_full_screen_settings) {
    // With 0 and 0 allowed, both modes are visited, first plain and then smooth: (1, 0), (1, 1),
    // (2, 0), (2, 1). Then comes -1, the value the case started from, and the round begins again.
    // A limit leaves out the steps it forbids: mode 2 alone gives (2, 0), (2, 1), -1.
    const full_screen_case cases[] = {
        {"any", 0, 0, {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {-1, 0}, {1, 0}}},
        {"square pixels only", 2, 0, {{2, 0}, {2, 1}, {-1, 0}}},
        {"never smooth", 0, -1, {{1, 0}, {2, 0}, {-1, 0}}},
        {"always smooth", 1, 1, {{1, 1}, {-1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime_init();
        display_requests.full_screen = 0;
        display_requests.full_screen_set = -1;
        display_requests.fullscreen_smooth = 0;
        display_requests.fullscreen_allowedmode = c.allowed_mode;
        display_requests.fullscreen_allowedsmooth = c.allowed_smooth;
        for (auto [set, smooth] : c.steps) {
            // The flag is cleared before each press, so the 1 checked below was set by this press.
            display_requests.force_display_update = 0;
            type_key(ch(13, key_modifier_alt));
            EXPECT_EQ(display_requests.full_screen_set.load(), set);
            EXPECT_EQ(display_requests.fullscreen_smooth.load(), smooth);
            EXPECT_EQ(display_requests.force_display_update.load(), 1);
        }
        EXPECT_TRUE(buffer_entries().empty());
    }
    // A program that rules the toggle out gets Alt+Enter as a key (which leaves no entry).
    runtime_init();
    display_requests.fullscreen_allowedmode = -1;
    display_requests.full_screen_set = -1;
    type_key(ch(13, key_modifier_alt));
    EXPECT_EQ(display_requests.full_screen_set.load(), -1);
    // The toggle is off, so both keys reach the key-hit queue in the order pressed: first Alt,
    // then Enter as 13.
    EXPECT_EQ(func__keyhit(), int32_t(key_code_left_alt));
    EXPECT_EQ(func__keyhit(), 13);
}

struct keypad_case {
    const char* name;
    uint32_t code;
    bool num_lock;
    uint32_t modifier;  // a modifier key code held around the press, or 0
    uint32_t twin;      // the character or cursor key that counts as down with it
    std::vector<buffer_entry> entries;
};

TEST_F(KeyEvents, keypad_codes_use_the_keypad_rows) {
    // Shift reverses Num Lock: with the lock on, Shift+8 leaves the cursor entry (0, 72), and with
    // it off the digit entry ('8', 72). Both keep the keypad scan code 72, where the main-row 8
    // has 9. Ctrl gives scan codes of its own, such as 141, and turns Enter's 13 into 10.
    const keypad_case cases[] = {
        {"8 with Num Lock", 100264, true, 0, '8', {{'8', 72}}},
        {"Shift+8 with Num Lock", 100264, true, key_code_left_shift, '8', {{0, 72}}},
        {"8 without Num Lock", 200008, false, 0, 0x4800, {{0, 72}}},
        {"Shift+8 without Num Lock", 200008, false, key_code_right_shift, 0x4800, {{'8', 72}}},
        {"Ctrl+8", 200008, false, key_code_left_ctrl, 0x4800, {{0, 141}}},
        {"Alt+8", 200008, false, key_code_left_alt, 0x4800, {}},
        {"centre", 200005, false, 0, 0x4C00, {{0, 76}}},
        {"/", 100267, true, 0, '/', {{'/', 53}}},
        {"Alt+/", 100267, true, key_code_right_alt, '/', {{0, 164}}},
        {"Enter", 100271, true, 0, 13, {{13, 28}}},
        {"Ctrl+Enter", 100271, true, key_code_right_ctrl, 13, {{10, 28}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Num Lock and the modifier are not let go inside the loop, so the next case depends on
        // this call to start with no key held.
        runtime_init();
        if (c.num_lock) {
            keydown_vk(key_code_num_lock);
        }
        if (c.modifier != 0) {
            keydown_vk(c.modifier);
        }
        keydown_vk(c.code);
        // This has to be checked between press and release. The code 200008, for example, must
        // make 0x4800 count as held for a program that asks for the cursor key.
        EXPECT_EQ(keyheld(c.twin), 1) << "its twin counts as down";
        keyup_vk(c.code);
        EXPECT_EQ(buffer_entries(), c.entries);
    }
}

TEST_F(KeyEvents, shift_state_bytes_follow_modifiers_locks_and_insert) {
    // The three bytes are read afresh from emulated memory at each call, so the lambda can be used
    // again after every change.
    auto bytes = [] {
        return std::vector<int32_t>{memory.cmem[0x417], memory.cmem[0x418], memory.cmem[0x496]};
    };
    keydown_vk(key_code_left_shift);
    keydown_vk(key_code_right_ctrl);
    keydown_vk(key_code_left_alt);
    keydown_vk(key_code_caps_lock);
    // In 0x417 the bits are Shift 0x02, Ctrl 0x04, Alt 0x08 and Caps Lock 0x40, together 0x4E.
    // 0x418 marks the left Alt with 0x02 and 0x496 the right Ctrl with 0x01. Bit 0x10 of 0x496 is
    // set throughout.
    EXPECT_EQ(bytes(), std::vector<int32_t>({0x02 | 0x04 | 0x08 | 0x40, 0x02, 0x01 | 0x10}));
    for (uint32_t code :
         {key_code_left_shift, key_code_right_ctrl, key_code_left_alt, key_code_caps_lock}) {
        keyup_vk(code);
    }
    // Caps Lock goes dark with its release because a lock counts as on for as long as its key is
    // held.
    EXPECT_EQ(bytes(), std::vector<int32_t>({0, 0, 0x10}));

    // Insert toggles Insert mode on each new press without modifiers; held, it sets 0x418 bit 7.
    key_sink_special(special_key::insert, 1);
    EXPECT_EQ(bytes(), std::vector<int32_t>({0x80, 0x80, 0x10}));
    key_sink_special(special_key::insert, 1);  // auto-repeat: no second toggle
    key_sink_special(special_key::insert, 0);
    EXPECT_EQ(bytes(), std::vector<int32_t>({0x80, 0, 0x10}));
    type_key(special(special_key::insert, key_modifier_shift));
    EXPECT_EQ(bytes()[0], 0x80) << "Shift+Insert leaves Insert mode alone";
    type_key(special(special_key::insert));
    EXPECT_EQ(bytes()[0], 0);
    // The four entries are the first press, its auto-repeat, Shift+Insert and the last press. The
    // repeat does not toggle the mode, but it is still typed.
    EXPECT_EQ(buffer_entries().size(), 4u);
}

TEST_F(KeyEvents, presses_and_releases_feed_the_raw_scan_code_queue) {
    type_key(ch('a'));
    type_key(ch('A', key_modifier_shift));
    keydown_vk(0x4800);
    keydown_vk(0x4800);  // a repeated value is queued once
    // A release is the scan code plus 128, so "a" gives 30 and 158. Shift wraps around the second
    // "a" as 42 and 170, and the two presses of 0x4800 add a single 72.
    const std::vector<int32_t> expected = {30, 30 + 128, 42, 30, 30 + 128, 42 + 128, 72};
    EXPECT_EQ(std::vector<int32_t>(keyboard.port60h_event.begin(),
                                   keyboard.port60h_event.begin() + keyboard.port60h_events),
              expected);
    sub__keyclear(3, 1);
    // 3 names the raw scan-code queue, which the other numbers used in these tests leave alone.
    EXPECT_EQ(keyboard.port60h_events, 0);
}

TEST_F(KeyEvents, an_armed_event_key_takes_the_press_and_its_release) {
    onkey_entry& f2 = keyboard.onkey[2];
    // The press is taken because the key has both a handler and a state. Nobody runs the handler
    // here, so pending counts up to 2, once for each press.
    f2.handler = 1;
    f2.state = 1;
    type_key(special(2));
    type_key(special(2));
    EXPECT_EQ(f2.pending, 2);
    EXPECT_EQ(frame.vxevent.load(), 1);
    EXPECT_TRUE(buffer_entries().empty());
    EXPECT_EQ(func__keyhit(), 0);
    // A user-defined key: Ctrl plus the scan code of "a".
    onkey_entry& user = keyboard.onkey[15];
    user.handler = 1;
    // State 2 also takes the press and counts it as pending.
    user.state = 2;
    // 0x04 asks for Ctrl and 0x1e is 30, the scan code of "a". Both must match, so the plain "a"
    // below goes to the buffer.
    key_assign(15, vxs_new_txt("\x04\x1e"));
    type_key(ch('a'));
    EXPECT_EQ(user.pending, 0) << "without Ctrl the key is an ordinary one";
    type_key(ch(1, key_modifier_ctrl));
    EXPECT_EQ(user.pending, 1);
    EXPECT_EQ(buffer_entries(), std::vector<buffer_entry>({{'a', 30}}));
}

TEST_F(KeyEvents, held_keys_keep_press_order_and_their_binding) {
    // The binding goes to the next key that is newly held and is then used up: "q" gets 7 and "w"
    // gets 0.
    keyboard.bindkey = 7;
    keydown_ascii('q');
    keydown_ascii('w');
    keydown_ascii('q');  // no duplicate
    ASSERT_EQ(keyboard.keyheld_n, 2);
    EXPECT_EQ(keyboard.keyheld_buffer[0], uint32_t('q'));
    EXPECT_EQ(keyboard.keyheld_bind[0], 7);
    EXPECT_EQ(keyboard.keyheld_bind[1], 0);
    keyup_ascii('q');
    // Releasing the older of the two must close the gap in the list without losing "w".
    EXPECT_EQ(keyheld('q'), 0);
    EXPECT_EQ(keyheld('w'), 1);
    // Without the input focus a held key can still go up; a release of a key not held is
    // dropped; a press that arrives means the window has the keyboard again.
    key_sink_special(special_key::left, 1);
    // Clearing the flag directly imitates lost focus without the releases that key_window_focus(0)
    // would make, so Left is still held when its own release comes.
    keyboard.window_has_focus = 0;
    key_sink_special(special_key::left, 0);
    EXPECT_EQ(keyheld(0x4B00), 0);
    key_sink_special(special_key::up, 1);
    EXPECT_EQ(keyheld(0x4800), 1);
    EXPECT_EQ(keyboard.window_has_focus.load(), 1);
}

TEST_F(EditorKeyPresses, losing_the_focus_lets_go_of_the_held_keys_and_keeps_the_lock_states) {
    keydown_vk(key_code_num_lock);  // on, as the operating system reports it
    key_sink_special(special_key::alt_l, 1);
    key_sink_character('q', 1, key_modifier_alt);
    key_sink_special(special_key::f1, 1);  // typed its string; its release is to be swallowed
    // Without this the presses above would be read first, and the checks after the focus loss
    // could not tell its releases apart.
    sub__keyclear(2, 1);                   // empties the key-hit queue

    key_window_focus(0);
    EXPECT_EQ(buffer_entries(), std::vector<buffer_entry>({{0, 16}, {1, 0}}))
        << "the releases leave no entry";
    // Going backwards, "q" goes up while Alt is still down, the reverse of the order they were
    // pressed in. F1 gives no report because its string had already been reported as pressed and
    // released.
    EXPECT_EQ(func__keyhit(), -'q') << "released last pressed first, F1 swallowed";
    EXPECT_EQ(func__keyhit(), -int32_t(key_code_left_alt));
    EXPECT_EQ(func__keyhit(), 0);
    EXPECT_EQ(keyboard.keyheld_n, 1);
    EXPECT_EQ(keyheld(key_code_num_lock), 1);
    EXPECT_EQ(memory.cmem[0x417], 0x20) << "only Num Lock is left in the shift state";
    // The real release of F1 goes to another window, so a mark left here would swallow a later
    // release wrongly.
    EXPECT_EQ(keyboard.keyup_mask[0], 0u) << "nothing left to swallow";

    key_sink_special(special_key::up, 1);
    EXPECT_EQ(keyheld(0x4800), 1) << "a press that arrives is the keyboard's, never dropped";
    key_window_focus(1);
    type_key(ch('q'));
    // The scan code is that of the Alt+Q entry above, but the character is now "q" and not 0, so
    // Alt really counts as up.
    EXPECT_EQ(buffer_entries().back(), buffer_entry('q', 16));
}

}  // namespace
