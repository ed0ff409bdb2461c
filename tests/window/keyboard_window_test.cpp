// Real key events through a private X server reaching a program on the real frame: what each
// key leaves for INKEY$, the pause, the keys that end the program, and the full-screen key.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch_directory.h"
#include "tests/support/window_test.h"

namespace {

using namespace std::chrono_literals;

const std::string probe_path = std::string(KOREL_TEST_PROGRAMS_DIR) + "/keyboard_probe";

// The probe on the test's server, and the lines it has written so far.
class KeyboardWindow : public x_session::WindowTest {
   protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        scratch_ = std::make_unique<test_support::scratch_directory>("korel-keys");
        ASSERT_TRUE(scratch_->made());
        output_ = scratch_->path() / "keys.txt";
        ASSERT_NO_FATAL_FAILURE(start_program(
            {.path = probe_path, .arguments = {output_.string()}, .title = "Keyboard probe"}));
        // The program is in its key loop once it beats.
        ASSERT_TRUE(test_support::wait_for([&] { return beats() > 0; }, 5s));
    }
    void TearDown() override {
        WindowTest::TearDown();
        scratch_.reset();
    }

    std::vector<std::string> lines() const {
        std::ifstream in(output_);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);) {
            all.push_back(line);
        }
        return all;
    }
    std::vector<std::string> lines_starting(const std::string& word) const {
        std::vector<std::string> found;
        for (const std::string& line : lines()) {
            if (line.rfind(word, 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }
    size_t beats() const { return lines_starting("beat").size(); }
    // Waits until the probe has read `count` keys and gives their lines.
    std::vector<std::string> keys_read(size_t count) const {
        test_support::wait_for([&] { return lines_starting("key").size() >= count; }, 5s);
        return lines_starting("key");
    }

    std::unique_ptr<test_support::scratch_directory> scratch_;
    std::filesystem::path output_;
};

bool num_lock_on(Display* x) {
    XKeyboardState state{};
    XGetKeyboardControl(x, &state);
    return (state.led_mask & 2) != 0;
}

}  // namespace

TEST_F(KeyboardWindow, keys_reach_the_buffer_as_the_key_table_says) {
    struct key_case {
        KeySym key;
        std::vector<KeySym> modifiers;
        std::vector<std::string> expected;
    };
    const std::vector<key_case> cases = {
        {XK_a, {}, {"key 97"}},
        {XK_a, {XK_Shift_L}, {"key 65"}},
        {XK_8, {}, {"key 56"}},
        {XK_F1, {}, {"key 72", "key 105", "key 33"}},  // its string "Hi!"
        {XK_F2, {}, {"key 0 60"}},
        {XK_Up, {}, {"key 0 72"}},
        {XK_Left, {}, {"key 0 75"}},
        {XK_Right, {}, {"key 0 77"}},
        {XK_Down, {}, {"key 0 80"}},
        {XK_BackSpace, {}, {"key 8"}},
        {XK_a, {XK_Control_L}, {"key 1"}},
        {XK_Return, {}, {"key 13"}},
        {XK_Tab, {XK_Shift_L}, {"key 0 15"}},  // the window system names it ISO_Left_Tab
        // Ctrl with the keys whose control character would stand for a letter (Ctrl+Backspace
        // is not Ctrl+H, which quits the editor) or for character 0.
        {XK_BackSpace, {XK_Control_L}, {"key 127"}},
        {XK_Return, {XK_Control_L}, {"key 10"}},
        {XK_Tab, {XK_Control_L}, {"key 0 148"}},
        {XK_space, {XK_Control_L}, {"key 32"}},
        {XK_2, {XK_Control_L}, {"key 0 3"}},
        {XK_h, {XK_Control_L}, {"key 8"}},
    };
    std::vector<std::string> expected;
    for (const key_case& c : cases) {
        tap(c.key, c.modifiers);
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        // One key at a time, so that a missing one shows where it went missing.
        EXPECT_EQ(keys_read(expected.size()), expected) << XKeysymToString(c.key);
    }
}

// Ctrl with the digit row and the punctuation keys: the window system turns them into control
// characters that stand for other keys (Escape, Delete, 28 to 31); the buffer takes what their
// own rows give, with their own scan codes, or nothing. A key that gives nothing is followed by
// "a", so that its absence shows.
TEST_F(KeyboardWindow, ctrl_with_digits_and_punctuation_leaves_their_own_entries) {
    struct ctrl_case {
        KeySym key;
        std::vector<KeySym> modifiers;
        std::vector<std::string> expected;
    };
    const std::vector<KeySym> ctrl = {XK_Control_L};
    const std::vector<KeySym> ctrl_shift = {XK_Control_L, XK_Shift_L};
    const std::vector<std::string> none = {};
    const std::vector<ctrl_case> cases = {
        {XK_3, ctrl, none},
        {XK_4, ctrl, none},
        {XK_5, ctrl, none},
        {XK_7, ctrl, none},
        {XK_8, ctrl, none},
        {XK_slash, ctrl, none},
        {XK_6, ctrl, {"entry 30 7"}},
        {XK_6, ctrl_shift, {"entry 30 7"}},
        {XK_bracketleft, ctrl, {"entry 27 26"}},
        {XK_backslash, ctrl, {"entry 28 43"}},
        {XK_bracketright, ctrl, {"entry 29 27"}},
        {XK_minus, ctrl, {"entry 31 12"}},
        {XK_minus, ctrl_shift, {"entry 31 12"}},
        {XK_BackSpace, ctrl, {"entry 127 14"}},
    };
    std::vector<std::string> expected;
    for (const ctrl_case& c : cases) {
        tap(c.key, c.modifiers);
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        if (c.expected.empty()) {
            tap(XK_a);
            expected.push_back("entry 97 30");
        }
        test_support::wait_for([&] { return lines_starting("entry").size() >= expected.size(); },
                               5s);
        EXPECT_EQ(lines_starting("entry"), expected) << XKeysymToString(c.key);
    }
}

TEST_F(KeyboardWindow, keypad_digit_is_a_digit_with_num_lock_and_an_arrow_without) {
    if (num_lock_on(x())) {
        tap(XK_Num_Lock);
    }
    ASSERT_TRUE(test_support::wait_for([&] { return !num_lock_on(x()); }, 2s));
    tap(XK_KP_8);
    EXPECT_EQ(keys_read(1), std::vector<std::string>({"key 0 72"}));

    tap(XK_Num_Lock);
    ASSERT_TRUE(test_support::wait_for([&] { return num_lock_on(x()); }, 2s));
    tap(XK_KP_8);
    tap(XK_KP_2);
    EXPECT_EQ(keys_read(3), std::vector<std::string>({"key 0 72", "key 56", "key 50"}));
}

TEST_F(KeyboardWindow, pause_holds_the_program_until_a_key_that_is_not_delivered) {
    tap(XK_Pause);
    // Held: the program thread waits in the pause, and writes nothing until it ends.
    ASSERT_TRUE(test_support::wait_for([&] { return lines_starting("paused").size() == 1; }, 5s));
    const size_t held_at = beats();

    tap(XK_x);
    EXPECT_TRUE(test_support::wait_for([&] { return beats() > held_at; }, 2s));
    tap(XK_y);
    EXPECT_EQ(keys_read(1), std::vector<std::string>({"key 121"}));
}

TEST_F(KeyboardWindow, alt_f4_ends_the_program_with_exit_code_0) {
    // With Shift down first the window system names the Alt key Meta.
    for (const std::vector<KeySym>& modifiers :
         {std::vector<KeySym>{XK_Alt_L}, std::vector<KeySym>{XK_Shift_L, XK_Alt_L}}) {
        SCOPED_TRACE(XKeysymToString(modifiers.front()));
        if (program().wait_for_exit(0ms)) {
            TearDown();
            SetUp();
        }
        tap(XK_F4, modifiers);
        EXPECT_EQ(program().wait_for_exit(5s), 0);
    }
}

TEST_F(KeyboardWindow, break_ends_the_program_with_exit_code_0) {
    tap(XK_Pause, {XK_Control_L});
    EXPECT_EQ(program().wait_for_exit(5s), 0);
}

TEST_F(KeyboardWindow, alt_enter_steps_through_the_full_screen_settings) {
    const std::vector<std::string> steps = {"fullscreen 1 0", "fullscreen 1 1", "fullscreen 2 0",
                                            "fullscreen 2 1"};
    for (size_t i = 0; i < steps.size(); ++i) {
        tap(XK_Return, {XK_Alt_L});
        test_support::wait_for([&] { return lines_starting("fullscreen").size() > i; }, 5s);
    }
    EXPECT_EQ(lines_starting("fullscreen"), steps);
    EXPECT_TRUE(lines_starting("key").empty());
}

namespace {

// One step of a sequence typed with real key events.
struct key_step {
    enum { down, up, tap } action;
    KeySym key;
};

void type_steps(Display* x, const std::vector<key_step>& steps) {
    for (const key_step& s : steps) {
        switch (s.action) {
            case key_step::down:
                x_session::press_key(x, s.key);
                break;
            case key_step::up:
                x_session::release_key(x, s.key);
                break;
            case key_step::tap:
                x_session::tap_key(x, s.key);
                break;
        }
    }
}

}  // namespace

TEST_F(KeyboardWindow, held_modifiers_follow_the_keys_in_any_order) {
    struct order_case {
        const char* name;
        std::vector<key_step> steps;
        std::vector<std::string> expected;
    };
    using k = key_step;
    const std::vector<order_case> cases = {
        {"Alt down, Shift down, Alt up, Shift up",
         {{k::down, XK_Alt_L},
          {k::down, XK_Shift_L},
          {k::up, XK_Alt_L},
          {k::up, XK_Shift_L},
          {k::tap, XK_a},
          {k::tap, XK_6}},
         {"key 97", "key 54"}},
        {"Alt pressed while Shift is down, Shift let go first",
         {{k::down, XK_Shift_L},
          {k::down, XK_Alt_L},
          {k::tap, XK_a},
          {k::up, XK_Shift_L},
          {k::tap, XK_a},
          {k::up, XK_Alt_L},
          {k::tap, XK_a}},
         {"key 0 30", "key 0 30", "key 97"}},
        {"right Alt let go while right Shift is down",
         {{k::down, XK_Alt_R},
          {k::down, XK_Shift_R},
          {k::up, XK_Alt_R},
          {k::tap, XK_a},
          {k::up, XK_Shift_R},
          {k::tap, XK_a}},
         {"key 65", "key 97"}},
    };
    std::vector<std::string> expected;
    for (const order_case& c : cases) {
        type_steps(x(), c.steps);
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(keys_read(expected.size()), expected) << c.name;
    }
}

TEST_F(KeyboardWindow, keys_held_when_the_focus_goes_are_released_without_an_entry) {
    // Another program's window takes the focus while Alt, Ctrl, Shift and B are down; they are
    // let go there, and the focus comes back. F2 alone and A alone show that nothing is held.
    const Window other =
        XCreateSimpleWindow(x(), DefaultRootWindow(x()), 700, 500, 100, 100, 0, 0, 0);
    XMapWindow(x(), other);
    XSync(x(), False);
    const std::vector<KeySym> held = {XK_Alt_L, XK_Control_L, XK_Shift_L, XK_b};
    for (const KeySym key : held) {
        x_session::press_key(x(), key);
    }
    x_session::focus_window(x(), other);
    for (auto key = held.rbegin(); key != held.rend(); ++key) {
        x_session::release_key(x(), *key);
    }
    x_session::focus_window(x(), window_);
    tap(XK_F2);
    tap(XK_a);
    EXPECT_EQ(keys_read(3), std::vector<std::string>({"key 0 48", "key 0 60", "key 97"}));
    XDestroyWindow(x(), other);
    XSync(x(), False);
}

TEST_F(KeyboardWindow, keys_reach_the_program_wherever_the_pointer_is) {
    // The window keeps the keyboard focus; the pointer leaves it, then crosses it between keys.
    x_session::move_pointer(x(), 1200, 780);
    tap(XK_F2);
    tap(XK_Up);
    const auto cross = [&] {
        x_session::move_pointer(x(), 20, 20);
        x_session::move_pointer(x(), 1200, 780);
    };
    cross();
    tap(XK_a, {XK_Alt_L});
    cross();
    tap(XK_Left);
    cross();
    tap(XK_Return, {XK_Alt_L});
    EXPECT_EQ(keys_read(4),
              std::vector<std::string>({"key 0 60", "key 0 72", "key 0 30", "key 0 75"}));
    EXPECT_TRUE(test_support::wait_for([&] { return !lines_starting("fullscreen").empty(); }, 5s))
        << "Alt+Enter with the pointer outside";
}
