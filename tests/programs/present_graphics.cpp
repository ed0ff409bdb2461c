// A program for window tests: SCREEN 7 with a known pattern, then full screen with square pixels
// (as the editor asks for it); the first key brings up the second pattern; then it waits until
// it is closed.
#include <chrono>
#include <thread>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/screen/screen.h"
#include "runtime/window/window.h"
#include "tests/programs/present_pages.h"

namespace {

void present_graphics_body() {
    const statement_frame f;
    vxg_screen(7, 0, 0, 0, 0, 1);
    f.end(1);
    sub__fullscreen(3, 0);
    f.end(2);
    present_fill_graphics_page(*screen.write_page);
    f.end(3);
    bool second = false;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!second && vxs_inkey()->length != 0) {
            second = true;
            present_fill_graphics_page(*screen.write_page, true);
        }
        f.end(4);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return window_main(argc, argv, present_graphics_body);
}
