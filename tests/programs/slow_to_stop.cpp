// A program for window tests: once the window is asked to close, its next statement takes half a
// second, so the shutdown waits that long for it and the window must stay up meanwhile.
#include <chrono>
#include <thread>

#include "runtime/frame/frame.h"
#include "runtime/window/window.h"

namespace {

void slow_to_stop_body() {
    const statement_frame f;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (frame.exit_value.load() != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        f.end(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return window_main(argc, argv, slow_to_stop_body);
}
