// The keyboard buffer: a ring of fifteen (character, scan) entries in the BIOS data area of
// emulated memory, with its head and tail bytes beside it.
//
// Key events (window or main-loop thread, under the key-event lock) are the only writer of the
// tail; the program thread's readers are the only writer of the head. Each side writes the entry
// bytes first and then publishes its index with release order; the other side reads that index
// with acquire order before it touches the entry, so no lock is needed between the two.
#include <atomic>

#include "runtime/base/shared_byte.h"
#include "runtime/base/wake_signal.h"
#include "runtime/input/key_internal.h"
#include "runtime/memory/memory.h"

namespace {

constexpr uint32_t bios_data_base = 0x400;

shared_byte head_byte() {
    return shared_byte(memory.cmem[keybuf_head_address]);
}
shared_byte tail_byte() {
    return shared_byte(memory.cmem[keybuf_tail_address]);
}

uint8_t next_index(uint8_t index) {
    uint8_t next = uint8_t(index + 2);
    return next == keybuf_end ? keybuf_first : next;
}

}  // namespace

void keybuf_reset() {
    head_byte().store(keybuf_first, std::memory_order_release);
    tail_byte().store(keybuf_first, std::memory_order_release);
    shared_byte(memory.cmem[keybuf_head_address + 1]).store(0);
    shared_byte(memory.cmem[keybuf_tail_address + 1]).store(0);
}

void keybuf_insert(uint8_t character, uint8_t scan) {
    uint8_t tail = tail_byte().load(std::memory_order_relaxed);
    uint8_t next = next_index(tail);
    if (next == head_byte().load(std::memory_order_acquire)) {
        return;  // full: the key is lost, as on the real keyboard
    }
    memory.cmem[bios_data_base + tail] = character;
    memory.cmem[bios_data_base + tail + 1] = scan;
    tail_byte().store(next, std::memory_order_release);
    program_wake.signal();  // the program thread's key wait
}

bool keybuf_take(uint8_t& character, uint8_t& scan) {
    uint8_t head = head_byte().load(std::memory_order_relaxed);
    if (head == tail_byte().load(std::memory_order_acquire)) {
        return false;
    }
    character = memory.cmem[bios_data_base + head];
    scan = memory.cmem[bios_data_base + head + 1];
    head_byte().store(next_index(head), std::memory_order_release);
    return true;
}

namespace {

bool key_waiting() {
    return head_byte().load(std::memory_order_relaxed) !=
           tail_byte().load(std::memory_order_acquire);
}

}  // namespace

// A signal may be left from an entry already taken, or the wake-up may be for something else
// (a pause, the stop): the caller looks at what it waits for and comes back.
bool key_wait() {
    if (!key_waiting()) {
        program_wake.wait();
    }
    return key_waiting();
}

bool key_wait(std::chrono::milliseconds longest) {
    if (!key_waiting()) {
        program_wake.wait_until(wake_signal::clock::now() + longest);
    }
    return key_waiting();
}
