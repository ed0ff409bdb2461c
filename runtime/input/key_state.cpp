// The keyboard's memory of key events: the held-key list, the BIOS shift-state bytes, the key-hit
// queue, the raw scan-code queue and the releases to swallow. Callers hold the key-event lock.
#include <atomic>
#include <cstring>
#include <memory>

#include "runtime/base/shared_byte.h"
#include "runtime/input/key_internal.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"

// Key events change the held-key list, and the modifier tests and the three shift bytes in
// emulated memory are worked out from it. Adding or removing a key does not refresh those bytes,
// so update_shift_state_locked has to be called after the list changes. Lock states sit in the
// same list, present while they are on. The key-hit and scan-code queues record events separately,
// and both drop their oldest entry when full. keyboard_init discards all of this state and builds
// it afresh.
keyboard_state keyboard;

namespace {

int32_t held_index(uint32_t code) {
    for (int32_t i = 0; i < keyboard.keyheld_n; ++i) {
        if (keyboard.keyheld_buffer[i] == code) {
            return i;
        }
    }
    return -1;
}

// The keypad twin of a character or cursor-block code, or 0 when it has none.
uint32_t keypad_twin(uint32_t code) {
    if (code >= '0' && code <= '9') {
        return key_code_keypad_first + (code - '0');
    }
    switch (code) {
        case '.':
            return 100266;
        case '/':
            return 100267;
        case '*':
            return 100268;
        case '-':
            return 100269;
        case '+':
            return 100270;
        case 13:
            return 100271;
        default:
            break;
    }
    // Searches the cursor block through keypad_equivalent, so that mapping is written down once:
    // 0x4800 matches at i = 8 and gives key_code_keypad_nolock_first + 8.
    for (uint32_t i = 0; i <= key_code_keypad_nolock_last - key_code_keypad_nolock_first; ++i) {
        if (keypad_equivalent(key_code_keypad_nolock_first + i) == code) {
            return key_code_keypad_nolock_first + i;
        }
    }
    return 0;
}

// Relaxed stores set no order between the shift bytes, so a reader on another thread may see one
// updated before the next.
void store_shift_byte(uint32_t address, uint8_t value) {
    shared_byte(memory.cmem[address]).store(value, std::memory_order_relaxed);
}

}  // namespace

int32_t held_key_index(uint32_t code) {
    return held_index(code);
}

bool shift_held() {
    return keyheld_locked(key_code_left_shift) || keyheld_locked(key_code_right_shift);
}
bool ctrl_held() {
    return keyheld_locked(key_code_left_ctrl) || keyheld_locked(key_code_right_ctrl);
}
bool alt_held() {
    return keyheld_locked(key_code_left_alt) || keyheld_locked(key_code_right_alt);
}

// Both Ctrl keys share one scan code, and so do both Alt keys.
uint8_t modifier_scan(uint32_t code) {
    switch (code) {
        case key_code_num_lock:
            return 69;
        case key_code_caps_lock:
            return 58;
        case key_code_scroll_lock:
            return 70;
        case key_code_right_shift:
            return 54;
        case key_code_left_shift:
            return 42;
        case key_code_right_ctrl:
        case key_code_left_ctrl:
            return 29;
        // Any code not listed above also ends here, so callers must pass a modifier code.
        default:
            return 56;  // either Alt
    }
}

namespace {

// A value equal to the newest entry is skipped, so a key that repeats while held adds one press,
// not a run of them.
void scancode_queue(uint8_t value) {
    int32_t& n = keyboard.port60h_events;
    if (n > 0 && keyboard.port60h_event[n - 1] == value) {
        return;
    }
    if (n == int32_t(keyboard.port60h_event.size())) {
        // Full at 256 entries: the other 255 move down one place, which keeps them in order and
        // frees the last slot.
        std::memmove(keyboard.port60h_event.data(), keyboard.port60h_event.data() + 1, n - 1);
        --n;
    }
    keyboard.port60h_event[n++] = value;
}
}  // namespace

void scancodedown(int32_t scan) {
    scancode_queue(uint8_t(scan));
}
void scancodeup(int32_t scan) {
    scancode_queue(uint8_t(scan + 128));
}

// Key presses as their code, releases negated; a keypad key as its equivalent with bit 32 set.
void keyhit_append(uint32_t code, bool release) {
    uint32_t equivalent = keypad_equivalent(code);
    // The cast to 32 bits keeps the sign of a negated code out of bit 32, the keypad mark.
    // Releasing 'A' (65) gives 0xFFFFFFBF with bit 32 clear.
    uint32_t low = release ? uint32_t(-int64_t(equivalent)) : equivalent;
    uint64_t entry = uint64_t(low) | (is_keypad_code(code) ? uint64_t(1) << 32 : 0);
    constexpr uint32_t mask = keyboard_state::keyhit_size - 1;
    // One slot stays unused, so that equal indices mean empty; the queue therefore holds at most
    // 8191 entries.
    if (((keyboard.keyhit_nextfree + 1) & mask) == (keyboard.keyhit_next & mask)) {
        keyboard.keyhit_next = (keyboard.keyhit_next + 1) & mask;  // full: drop the oldest
    }
    keyboard.keyhit[keyboard.keyhit_nextfree & mask] = entry;
    keyboard.keyhit_nextfree = (keyboard.keyhit_nextfree + 1) & mask;
}

// Reuses the first cleared slot before extending the used range. Duplicates are not checked: a
// code added twice needs two takes.
void keyup_mask_add(uint32_t code) {
    for (int32_t i = 0; i <= keyboard.keyup_mask_last; ++i) {
        if (keyboard.keyup_mask[i] == 0) {
            keyboard.keyup_mask[i] = code;
            return;
        }
    }
    if (keyboard.keyup_mask_last < int32_t(keyboard.keyup_mask.size()) - 1) {
        keyboard.keyup_mask[++keyboard.keyup_mask_last] = code;
    }
    // Otherwise the key is not recorded and its release is reported.
}

// Clears one matching slot and leaves keyup_mask_last as it is. The code must not be 0, which
// would match a cleared slot.
bool keyup_mask_take(uint32_t code) {
    for (int32_t i = 0; i <= keyboard.keyup_mask_last; ++i) {
        if (keyboard.keyup_mask[i] == code) {
            keyboard.keyup_mask[i] = 0;
            return true;
        }
    }
    return false;
}

uint32_t keypad_equivalent(uint32_t code) {
    static constexpr uint32_t numlock_keys[] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', '.', '/', '*', '-', '+', 13};
    static constexpr uint32_t cursor_keys[] = {0x5200, 0x4F00, 0x5000, 0x5100, 0x4B00, 0x4C00,
                                               0x4D00, 0x4700, 0x4800, 0x4900, 0x5300};
    if (code >= key_code_keypad_first && code <= key_code_keypad_last) {
        return numlock_keys[code - key_code_keypad_first];
    }
    if (code >= key_code_keypad_nolock_first && code <= key_code_keypad_nolock_last) {
        return cursor_keys[code - key_code_keypad_nolock_first];
    }
    return code;
}

// ---- Held keys and the shift state ----

bool keyheld_locked(uint32_t code) {
    if (held_index(code) >= 0) {
        return true;
    }
    // This works one way: asking for '8' also finds the keypad 8, but asking for a keypad code
    // finds that key alone, because keypad codes have no twin.
    uint32_t twin = keypad_twin(code);
    return twin != 0 && held_index(twin) >= 0;
}

// A key already down keeps its place and its binding value, and the pending bindkey is then left
// unconsumed.
void held_key_add(uint32_t code) {
    if (held_index(code) >= 0) {
        return;
    }
    if (keyboard.keyheld_n == keyboard.keyheld_size) {
        ++keyboard.keyheld_size;  // grows by one entry when full
        keyboard.keyheld_buffer.resize(keyboard.keyheld_size, 0);
        keyboard.keyheld_bind.resize(keyboard.keyheld_size, 0);
    }
    keyboard.keyheld_buffer[keyboard.keyheld_n] = code;
    keyboard.keyheld_bind[keyboard.keyheld_n] = keyboard.bindkey;
    keyboard.bindkey = 0;
    ++keyboard.keyheld_n;
}

void held_key_remove(uint32_t code) {
    int32_t i = held_index(code);
    if (i < 0) {
        return;
    }
    // Closes the gap in both arrays together, so press order survives and each code keeps its own
    // binding value.
    for (; i + 1 < keyboard.keyheld_n; ++i) {
        keyboard.keyheld_buffer[i] = keyboard.keyheld_buffer[i + 1];
        keyboard.keyheld_bind[i] = keyboard.keyheld_bind[i + 1];
    }
    --keyboard.keyheld_n;
}

// The first byte merges left and right for Ctrl and Alt, while the second reports the left keys
// and the third the right ones. Scroll Lock and Insert have one code for the toggled state, used
// in the first byte, and another for the key itself, used in the second. With left Shift and left
// Ctrl down the bytes are 0x06, 0x01 and 0x10.
void update_shift_state_locked() {
    auto bit = [](uint32_t code, uint8_t value) -> uint8_t {
        return held_index(code) >= 0 ? value : 0;
    };
    uint8_t first = bit(key_code_right_shift, 0x01) | bit(key_code_left_shift, 0x02) |
                    (ctrl_held() ? 0x04 : 0) | (alt_held() ? 0x08 : 0) |
                    bit(key_code_scroll_lock_state, 0x10) | bit(key_code_num_lock, 0x20) |
                    bit(key_code_caps_lock, 0x40) | bit(key_code_insert_state, 0x80);
    uint8_t second = bit(key_code_left_ctrl, 0x01) | bit(key_code_left_alt, 0x02) |
                     bit(key_code_sysreq, 0x04) | bit(key_code_pause, 0x08) |
                     bit(key_code_scroll_lock, 0x10) | bit(key_code_insert, 0x80);
    uint8_t third = bit(key_code_right_ctrl, 0x01) | bit(key_code_right_alt, 0x02) | 0x10;
    store_shift_byte(shift_state_address_1, first);
    store_shift_byte(shift_state_address_2, second);
    store_shift_byte(shift_state_address_3, third);
}

// ---- Start-up ----

void keyboard_init() {
    // The mutex inside is destroyed and rebuilt too, so no thread may hold or wait for key_lock at
    // this point.
    std::destroy_at(&keyboard);
    std::construct_at(&keyboard);
    screen_install_hooks({[] {
        keyboard.key_display_redraw = 1;
        key_update();
    }});
    keybuf_reset();
    for (int32_t n = 1; n <= 10; ++n) {
        // F1 gets 0x3B00 and F10 gets 0x3B00 + 0x900 = 0x4400, the codes special_key_code gives
        // them.
        keyboard.onkey[n].keycode = 0x3B00 + 256 * uint32_t(n - 1);
    }
    // Both lists follow the table order Up, Left, Right, Down, so each arrow entry also carries
    // the code of its keypad counterpart.
    constexpr uint32_t arrows[] = {0x4800, 0x4B00, 0x4D00, 0x5000};
    constexpr uint32_t keypad_arrows[] = {100264, 100260, 100262, 100258};
    for (int32_t i = 0; i < 4; ++i) {
        keyboard.onkey[11 + i].keycode = arrows[i];
        keyboard.onkey[11 + i].alt_keycode = keypad_arrows[i];
    }
    keyboard.onkey[30].keycode = 0x8500;
    keyboard.onkey[31].keycode = 0x8600;
    // The held list is empty here, so this writes 0, 0 and 0x10; emulated memory must already be
    // usable.
    update_shift_state_locked();
}
