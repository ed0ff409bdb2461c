// A program for window tests: names its window "Frame test title" once running, then waits at
// statement boundaries the way a key wait does, until it is closed.
#include <chrono>
#include <thread>

#include "runtime/frame/frame.h"
#include "runtime/window/window.h"

namespace {

void titled_window_body() {
    const statement_frame f;
    sub__title("Frame test title");
    f.end(1);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        f.end(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return window_main(argc, argv, titled_window_body);
}
