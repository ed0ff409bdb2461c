// A program for window tests: a page that changes only when asked, and the window's buffer swaps
// and the conversion beats shown in the title ("presents P beats B bands N at X,Y refreshes R
// held H answered A", N the swaps that showed only a band of rows, X,Y the cached window
// position, R the times it was read from the window system, H the frames that waited for the
// ceiling of 60 presents a second), so that a test sees from outside what the window drew and
// when. With the argument "text" it shows the 80x25 text screen
// with the cursor on (it blinks); otherwise a SCREEN 7 page in its 320x200 window. Each key
// changes one byte of the page. With "answer" it shows the text screen and answers each present
// at once, as a program answers a key, with a change of one byte, waiting for a key meanwhile so
// that the change is converted at once (A counts the answers shown).
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/screen/screen.h"
#include "runtime/window/window.h"
#include "runtime/window/window_internal.h"
#include "tests/programs/present_pages.h"

namespace {

bool text_screen = false;
bool answer_presents = false;
uint64_t answered = 0;

void show_counts() {
    const host_window_values cached = host_in_use().window_values();
    sub__title("presents " + std::to_string(window_presents.load()) + " beats " +
               std::to_string(display_requests.frame.load()) + " bands " +
               std::to_string(window_band_presents.load()) + " at " + std::to_string(cached.x) +
               "," + std::to_string(cached.y) + " refreshes " +
               std::to_string(window_cache_refreshes.load()) + " held " +
               std::to_string(window_held_presents.load()) + " answered " +
               std::to_string(answered));
}

bool presents_pass(uint64_t count, std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (window_presents.load() <= count) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Each present (the cursor's blink) is answered by a change of the page within a millisecond or
// two, shown as a key's answer is: the program starts to wait for a key, which has the page
// converted at once.
void answer_each_present(const statement_frame& f) {
    for (;;) {
        const uint64_t seen = window_presents.load();
        if (presents_pass(seen, std::chrono::milliseconds(20))) {
            screen.write_page->data[present_text_keyed_byte] ^= 0x0F;
            const uint64_t blink = window_presents.load();
            key_wait_mark waiting;
            waiting.begin();
            if (presents_pass(blink, std::chrono::milliseconds(200))) {
                ++answered;
            }
            waiting.end();
        }
        show_counts();
        f.end(3);
    }
}

void present_count_body() {
    const statement_frame f;
    if (text_screen) {
        present_fill_text_page(*screen.write_page);
        // On the second cell, whose foreground is grey: the cursor is drawn in that colour.
        screen.write_page->cursor_x = 2;
        screen.write_page->cursor_y = 1;
        screen.write_page->cursor_show = 1;
    } else {
        vxg_screen(7, 0, 0, 0, 0, 1);
        present_fill_graphics_page(*screen.write_page);
    }
    f.end(1);
    if (answer_presents) {
        answer_each_present(f);
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        vxs* key = vxs_inkey();
        if (key->length != 0) {
            // One byte, so that no conversion can catch the change half made.
            screen.write_page->data[text_screen ? present_text_keyed_byte : 0] ^= 0x0F;
        }
        vxs_free(key);
        show_counts();
        f.end(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    answer_presents = argc > 1 && std::strcmp(argv[1], "answer") == 0;
    text_screen = answer_presents || (argc > 1 && std::strcmp(argv[1], "text") == 0);
    return window_main(argc, argv, present_count_body);
}
