// A program for the keyboard's window tests: runs on the real frame and window, titles its window
// "Keyboard probe", gives F1 the string "Hi!", and writes one line for each thing it sees to the
// file named by its first argument: "key" and the bytes of each INKEY$ result ("entry", the
// character and scan byte of the buffer entry it came from, before it), "fullscreen" and
// the full-screen setting the keys ask for whenever it changes, "beat" about every 100 ms while
// its statements run (a held program writes none) and "paused" as a pause begins.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"
#include "runtime/window/window.h"

namespace {

std::string output_path;

void probe_body() {
    const statement_frame f;
    sub__title("Keyboard probe");
    f.end(1);
    key_assign(1, vxs_new_txt("Hi!"));
    f.end(2);
    std::FILE* out = std::fopen(output_path.c_str(), "w");
    if (out == nullptr) {
        sub_end();
    }
    // "paused" whenever the program thread begins a key wait: the only one the probe makes is
    // the pause.
    std::thread([out] {
        bool was_waiting = false;
        for (;;) {
            const bool waiting = frame.program_waiting_for_key.load();
            if (waiting && !was_waiting) {
                std::fprintf(out, "paused\n");
                std::fflush(out);
            }
            was_waiting = waiting;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }).detach();
    int32_t last_setting = 0;
    int32_t last_smooth = 0;
    for (uint32_t pass = 1;; ++pass) {
        // The entry at the head of the buffer, which INKEY$ takes next.
        const uint8_t head = std::atomic_ref<uint8_t>(memory.cmem[keybuf_head_address])
                                 .load(std::memory_order_acquire);
        const uint8_t tail = std::atomic_ref<uint8_t>(memory.cmem[keybuf_tail_address])
                                 .load(std::memory_order_acquire);
        const bool entry = head != tail;
        const uint8_t entry_character = memory.cmem[0x400 + head];
        const uint8_t entry_scan = memory.cmem[0x400 + head + 1];
        const vxs* k = vxs_inkey();
        if (k->length > 0 && entry) {
            std::fprintf(out, "entry %d %d\n", entry_character, entry_scan);
        }
        if (k->length > 0) {
            std::fprintf(out, "key");
            for (int32_t i = 0; i < k->length; ++i) {
                std::fprintf(out, " %d", k->data[i]);
            }
            std::fprintf(out, "\n");
        }
        // What the keys asked for: the pending setting, or the one in force once it is made.
        const int32_t pending = display_requests.full_screen_set.load();
        const int32_t setting = pending >= 0 ? pending : display_requests.full_screen.load();
        const int32_t smooth = display_requests.fullscreen_smooth.load();
        if (setting != last_setting || smooth != last_smooth) {
            std::fprintf(out, "fullscreen %d %d\n", setting, smooth);
            last_setting = setting;
            last_smooth = smooth;
        }
        if (pass % 10 == 0) {
            std::fprintf(out, "beat\n");
        }
        std::fflush(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        f.end(3);
    }
}

}  // namespace

int main(int argc, char** argv) {
    output_path = argc > 1 ? argv[1] : "keyboard_probe.txt";
    return window_main(argc, argv, probe_body);
}
