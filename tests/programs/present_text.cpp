// A program for window tests: fills the 80x25 text screen with known cells and waits until it is
// closed, so that the window can be compared with the converter's frame of the same page.
#include <chrono>
#include <thread>

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "runtime/window/window.h"
#include "tests/programs/present_pages.h"

namespace {

void present_text_body() {
    const statement_frame f;
    present_fill_text_page(*screen.write_page);
    f.end(1);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        f.end(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return window_main(argc, argv, present_text_body);
}
