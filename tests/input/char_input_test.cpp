// INKEY$ and INPUT$ reading the keyboard buffer: what the editor's command loop receives for each
// key, the waits and their ends, and _KEYCLEAR.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/base/wake_signal.h"
#include "tests/input/keyboard_support.h"
#include "tests/support/wait_for.h"

using EditorKeyInput = EditorKeysTest;
using CharInput = RuntimeTest;

namespace {

using namespace special_key;
using namespace std::chrono_literals;

// X$ = UCASE$(INPUT$(1)), as the editor's command loop reads it.
std::string editor_command() {
    // INPUT$(1) waits until a character is there, so a caller must type the key first or this call
    // does not return.
    return take_string(vxs_ucase(func_input(1, 0, 0)));
}

// One key press and the string the command loop must get for it; `name` labels a failure in the
// trace.
struct command_case {
    std::string name;
    user_key key;
    std::string command;
};

// Builds the table: the letters a to p in both cases, then single keys, then F1 to F10.
std::vector<command_case> command_cases() {
    std::vector<command_case> cases;
    for (char c = 'a'; c <= 'p'; ++c) {
        // The upper-case letter lies 32 below the lower-case one: 'a' is 97 and 97 - 32 = 65 is
        // 'A'.
        std::string upper(1, char(c - 32));
        cases.push_back({std::string(1, c), ch(c), upper});
        // With Shift the character itself arrives in upper case and the modifier comes along, so
        // UCASE$ has nothing to change here.
        cases.push_back({upper, ch(c - 32, key_modifier_shift), upper});
    }
    // Built by length, because a string made from the literal "\0" would end at the NUL and be
    // empty.
    const std::string nul(1, '\0');
    auto chr = [](int32_t c) { return std::string(1, char(c)); };
    // Keys without a character of their own give NUL, the first byte of their two-byte entry.
    // Delete gives NUL too, although it arrives as character 127. On the function keys a modifier
    // can change the result: F8 with Ctrl reads as 127 and with Alt as NUL.
    std::vector<command_case> more = {
        {"Space", ch(' '), " "},
        {"8", ch('8'), "8"},
        {"2", ch('2'), "2"},
        {"4", ch('4'), "4"},
        {"6", ch('6'), "6"},
        {"Shift+F1", special(f1, key_modifier_shift), chr(1)},
        {"Ctrl+F2", special(2, key_modifier_ctrl), chr(2)},
        {"Alt+F3", special(3, key_modifier_alt), chr(3)},
        {"Ctrl+F8", special(f8, key_modifier_ctrl), chr(127)},
        {"Alt+F8", special(f8, key_modifier_alt), nul},
        {"Up", special(up), nul},
        {"Left", special(left), nul},
        {"Home", special(106), nul},
        {"End", special(107), nul},
        {"Page Up", special(104), nul},
        {"Page Down", special(105), nul},
        {"Insert", special(insert), nul},
        {"Delete", ch(127), nul},
        {"F11", special(f11), nul},
        {"F12", special(12), nul},
        {"Alt+Q", ch('q', key_modifier_alt), nul},
        {"Backspace", ch(8), chr(8)},
        {"Ctrl+H", ch(8, key_modifier_ctrl), chr(8)},
        {"Ctrl+A", ch(1, key_modifier_ctrl), chr(1)},
        {"Ctrl+B", ch(2, key_modifier_ctrl), chr(2)},
        {"Ctrl+C", ch(3, key_modifier_ctrl), chr(3)},
        {"Enter", ch(13), chr(13)},
        {"Escape", ch(27), chr(27)},
        {"Tab", ch(9), chr(9)},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    // Here n is both the special-key number and the code that the fixture assigned with
    // key_assign, so F4 must read as CHR$(4).
    for (int32_t n = 1; n <= 10; ++n) {
        cases.push_back({"F" + std::to_string(n), special(n), chr(n)});
    }
    return cases;
}

TEST_F(EditorKeyInput, each_key_gives_the_editor_its_command) {
    for (const auto& c : command_cases()) {
        SCOPED_TRACE(c.name);
        type_key(c.key);
        EXPECT_EQ(editor_command(), c.command);
        EXPECT_TRUE(buffer_entries().empty()) << "one key, one character";
    }
    // Read with INKEY$, which returns an empty string when no key waits; INPUT$ would go on
    // waiting.
    type_key(special(f4, key_modifier_alt));
    EXPECT_EQ(take_string(vxs_inkey()), "") << "Alt+F4 leaves nothing to read";
    EXPECT_EQ(frame.close_program.load(), 1);
}

// The 8 typed after Up shows where the scan byte goes: had INPUT$(1) left it behind, the second
// read would give "H" and not "8".
TEST_F(EditorKeyInput, an_extended_key_is_one_entry_whose_scan_byte_input_discards) {
    type_key(special(up));
    type_key(ch('8'));
    EXPECT_EQ(take_string(func_input(1, 0, 0)), std::string(1, '\0'));
    EXPECT_EQ(take_string(func_input(1, 0, 0)), "8");

    type_key(special(up));
    type_key(ch('8'));
    EXPECT_EQ(take_string(vxs_inkey()), std::string("\0H", 2)) << "INKEY$ gives both bytes";
    EXPECT_EQ(take_string(vxs_inkey()), "8");
    EXPECT_EQ(take_string(vxs_inkey()), "");
}

TEST_F(CharInput, input_of_zero_returns_at_once_and_a_negative_count_is_error_52) {
    type_key(ch('a'));
    EXPECT_EQ(take_string(func_input(0, 0, 0)), "");
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(take_string(func_input(-1, 0, 0)), "");
    EXPECT_EQ(frame.new_error, 52);
    // Neither the count of 0 nor the refused -1 took the "a" typed at the start.
    EXPECT_EQ(buffer_entries().size(), 1u) << "the waiting key is still there";
}

TEST_F(CharInput, a_pending_error_leaves_the_buffer_alone) {
    type_key(ch('a'));
    // With an error pending, both reads return an empty string at once and _KEYCLEAR clears
    // nothing, so the "a" is still there at the end.
    error(5);
    EXPECT_EQ(take_string(vxs_inkey()), "");
    EXPECT_EQ(take_string(func_input(1, 0, 0)), "");
    sub__keyclear(0, 0);
    EXPECT_EQ(buffer_entries().size(), 1u);
}

TEST_F(CharInput, input_waits_for_keys_typed_on_another_thread) {
    std::string result;
    std::thread reader([&] { result = take_string(func_input(2, 0, 0)); });
    // Typing starts once the reader reports that it waits; otherwise the keys could be in the
    // buffer before the call and no wait would be tested.
    ASSERT_TRUE(test_support::wait_for([] { return frame.program_waiting_for_key.load(); }));
    type_key(ch('x'));
    type_key(special(up));
    reader.join();
    // Up counts as one character towards the two, its NUL; the explicit length 2 keeps that NUL in
    // the expected string.
    EXPECT_EQ(result, std::string("x\0", 2));
}

TEST_F(CharInput, a_stop_request_ends_the_wait) {
    // Atomic, because this thread polls it while the reader sets it.
    std::atomic<bool> returned{false};
    std::thread reader([&] {
        vxs* s = func_input(3, 0, 0);
        vxs_free(s);
        returned = true;
    });
    ASSERT_TRUE(test_support::wait_for([] { return frame.program_waiting_for_key.load(); }));
    type_key(ch('z'));
    // The key taken, the wait goes on for the other two.
    ASSERT_TRUE(test_support::wait_for(
        [] { return frame.program_waiting_for_key.load() && buffer_entries().empty(); }));
    EXPECT_FALSE(returned.load());
    // The stop is set before the signal, so that a reader woken by it finds the request already
    // there.
    frame.stop_program = 1;
    program_wake.signal();  // as the shutdown gives the stop
    EXPECT_TRUE(test_support::wait_for([&] { return returned.load(); }, 1s));
    reader.join();
}

TEST_F(CharInput, keyclear_empties_what_it_is_asked_to) {
    type_key(ch('a'));
    // The second argument tells whether a buffer number was given. Clearing buffer 2 empties what
    // _KEYHIT reads and leaves the keyboard buffer alone.
    sub__keyclear(2, 1);
    EXPECT_EQ(buffer_entries().size(), 1u);
    EXPECT_EQ(func__keyhit(), 0);
    sub__keyclear(4, 1);
    EXPECT_EQ(frame.new_error, 5);
    clear_error();
    // The error has to go first, since _KEYCLEAR does nothing while one is pending.
    frame.new_error = 0;
    sub__keyclear(0, 0);
    EXPECT_TRUE(buffer_entries().empty());
    // Head and tail are both back at 0x1E, the first slot of the ring; equal indexes mean an empty
    // buffer.
    EXPECT_EQ(memory.cmem[0x41A], 0x1E);
    EXPECT_EQ(memory.cmem[0x41C], 0x1E);
}

}  // namespace
