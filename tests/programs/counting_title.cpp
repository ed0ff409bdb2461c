// A program for window tests: every statement counts and shows the count in the window title
// ("count N"), so a test can see from outside whether the program body is running.
#include <chrono>
#include <string>
#include <thread>

#include "runtime/frame/frame.h"
#include "runtime/window/window.h"

namespace {

void counting_title_body() {
    const statement_frame f;
    for (uint64_t count = 1;; ++count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sub__title("count " + std::to_string(count));
        f.end(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return window_main(argc, argv, counting_title_body);
}
