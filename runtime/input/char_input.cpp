// Single-character input: INKEY$, INPUT$ from the keyboard, _KEYCLEAR and _KEYHIT.
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/input/key_internal.h"
#include "runtime/strings/strings.h"

vxs* vxs_inkey() {
    if (error_pending()) {
        return vxs_new(0, 1);
    }
    vxs* result = vxs_new(2, 1);
    uint8_t character = 0, scan = 0;
    if (!keybuf_take(character, scan)) {
        result->length = 0;
        return result;
    }
    result->data[0] = character;
    result->data[1] = scan;
    // An extended key is CHR$(0) and its scan byte; an entry (0, 0) is CHR$(0) alone.
    result->length = (character != 0 || scan == 0) ? 1 : 2;
    return result;
}

vxs* func_input(int32_t n, int32_t file_number, int32_t passed) {
    (void)file_number;
    if (error_pending()) {
        return vxs_new(0, 1);
    }
    if ((passed & 1) != 0) {
        // No numbered file can be open for reading here, so every file number is a bad one.
        error(bad_file_name_or_number);
        return vxs_new(0, 1);
    }
    vxs* result = vxs_new(n < 0 ? 0 : n, 1);
    if (n < 0) {
        error(bad_file_name_or_number);
        return result;
    }
    int32_t count = 0;
    key_wait_mark waiting;
    while (count < n) {
        // The buffer is read directly: an extended key gives only its character byte 0, and its
        // scan byte goes with it.
        uint8_t character = 0, scan = 0;
        if (keybuf_take(character, scan)) {
            result->data[count++] = character;
        }
        if (frame.stop_program.load() != 0) {
            // The program ends at its next event check; the unread rest is zero.
            std::memset(result->data + count, 0, size_t(n - count));
            return result;
        }
        if (count >= n) {
            break;
        }
        if (frame.vxevent.load() != 0) {
            // The event check may run the program's own statements: no longer a wait.
            waiting.end();
            frame_event_check(0);
        }
        // The buffer was empty: whatever the program drew is shown now, not at the next beat.
        if (!waiting.begun()) {
            waiting.begin();
        }
        // Until a key, a pause, the stop or an event to check: nothing else wakes the thread.
        key_wait();
        // The wait ends before the key leaves the buffer: while the program is marked as
        // waiting, every key taken has been dealt with.
        waiting.end();
    }
    return result;
}

void sub__keyclear(int32_t which, int32_t passed) {
    if (error_pending()) {
        return;
    }
    bool given = (passed & 1) != 0;
    if (given && (which < 1 || which > 3)) {
        error(illegal_function_call);
        return;
    }
    std::lock_guard<std::mutex> lock(keyboard.key_lock);
    if (!given || which == 1) {
        keybuf_reset();
    }
    if (!given || which == 2) {
        keyboard.keyhit_next = 0;
        keyboard.keyhit_nextfree = 0;
    }
    if (!given || which == 3) {
        keyboard.port60h_events = 0;
    }
}

int32_t func__keyhit() {
    std::lock_guard<std::mutex> lock(keyboard.key_lock);
    if (keyboard.keyhit_next == keyboard.keyhit_nextfree) {
        return 0;
    }
    uint64_t entry = keyboard.keyhit[keyboard.keyhit_next];
    keyboard.keyhit_next = (keyboard.keyhit_next + 1) % keyboard_state::keyhit_size;
    return int32_t(uint32_t(entry));
}
