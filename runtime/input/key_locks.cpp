// The lock keys and modifiers as the operating system sees them: reported once at start-up and
// followed from the main loop, so that a lock key counts as held while its state is on.
#include <optional>

#include "runtime/base/host.h"
#include "runtime/input/key_internal.h"

void keyboard_seed_from_platform() {
    runtime_host& host = host_in_use();
    const host_lock_states locks = host.lock_states().value_or(host_lock_states{});
    const host_held_keys held = host.held_keys();
    if (locks.scroll_lock) {
        std::lock_guard<std::mutex> lock(keyboard.key_lock);
        held_key_add(key_code_scroll_lock_state);
    }
    const struct {
        bool down;
        uint32_t code;
    } reports[] = {
        {held.scroll_lock, key_code_scroll_lock}, {held.left_shift, key_code_left_shift},
        {held.right_shift, key_code_right_shift}, {held.left_ctrl, key_code_left_ctrl},
        {held.right_ctrl, key_code_right_ctrl},   {held.left_alt, key_code_left_alt},
        {held.right_alt, key_code_right_alt},     {locks.caps_lock, key_code_caps_lock},
        {locks.num_lock, key_code_num_lock},
    };
    for (const auto& r : reports) {
        if (r.down) {
            keydown_vk(r.code);
        }
    }
    update_shift_state();
}

void keyboard_follow_lock_states() {
    // Without a window system to ask, the keyboard keeps the states it has.
    const std::optional<host_lock_states> told = host_in_use().lock_states();
    if (!told) {
        return;
    }
    const host_lock_states& locks = *told;
    {
        std::lock_guard<std::mutex> lock(keyboard.key_lock);
        bool held = held_key_index(key_code_scroll_lock_state) >= 0;
        if (locks.scroll_lock != held) {
            locks.scroll_lock ? held_key_add(key_code_scroll_lock_state)
                              : held_key_remove(key_code_scroll_lock_state);
            update_shift_state_locked();
        }
    }
    const struct {
        bool on;
        uint32_t code;
    } toggles[] = {{locks.caps_lock, key_code_caps_lock}, {locks.num_lock, key_code_num_lock}};
    for (const auto& t : toggles) {
        if (t.on != (keyheld(t.code) != 0)) {
            t.on ? keydown_vk(t.code) : keyup_vk(t.code);
        }
    }
}
