// What the keyboard tests share: presses through the real callback functions with their
// modifier keys, and the keyboard buffer read straight out of emulated memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/input/key_internal.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"
#include "tests/support/runtime_fixture.h"

// One key as the user presses it: a character or a special key, with modifiers held around it.
struct user_key {
    bool special = false;
    int32_t key = 0;  // the character the window library reports, or its special-key number
    int32_t modifiers = 0;
};
inline user_key ch(int32_t c, int32_t modifiers = 0) {
    return {false, c, modifiers};
}
inline user_key special(int32_t k, int32_t modifiers = 0) {
    return {true, k, modifiers};
}

// Presses and releases a key through the callbacks, the modifier keys going down first and up
// last, as the window library reports them.
inline void type_key(const user_key& k) {
    const std::pair<int32_t, int32_t> modifier_keys[] = {{key_modifier_shift, special_key::shift_l},
                                                         {key_modifier_ctrl, special_key::ctrl_l},
                                                         {key_modifier_alt, special_key::alt_l}};
    for (auto [bit, key] : modifier_keys) {
        if (k.modifiers & bit) {
            key_sink_special(key, 1);
        }
    }
    for (int32_t down : {1, 0}) {
        if (k.special) {
            key_sink_special(k.key, down);
        } else {
            key_sink_character(k.key, down, k.modifiers);
        }
    }
    for (auto [bit, key] : modifier_keys) {
        if (k.modifiers & bit) {
            key_sink_special(key, 0);
        }
    }
}

using buffer_entry = std::pair<int32_t, int32_t>;  // (character, scan)

// The entries waiting in the keyboard buffer, oldest first, read without consuming them.
inline std::vector<buffer_entry> buffer_entries() {
    std::vector<buffer_entry> entries;
    // The window thread may be adding keys: read the two indexes as the program thread does.
    uint8_t head = std::atomic_ref<uint8_t>(memory.cmem[0x41A]).load(std::memory_order_acquire);
    uint8_t tail = std::atomic_ref<uint8_t>(memory.cmem[0x41C]).load(std::memory_order_acquire);
    while (head != tail) {
        entries.emplace_back(memory.cmem[0x400 + head], memory.cmem[0x401 + head]);
        head = uint8_t(head + 2 == 0x3E ? 0x1E : head + 2);
    }
    return entries;
}

inline std::string take_string(vxs* s) {
    std::string text = vxs_to_std(s);
    vxs_free(s);
    return text;
}

// A fresh runtime with the editor's function keys: F1 to F10 give CHR$(1) to CHR$(10).
class EditorKeysTest : public RuntimeTest {
   protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        for (int32_t n = 1; n <= 10; ++n) {
            key_assign(n, func_chr(n));
        }
        ASSERT_EQ(frame.new_error, 0);
    }
};
