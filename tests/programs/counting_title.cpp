// A program for window tests: every statement counts and shows the count in the window title
// ("count N"), so a test can see from outside whether the program body is running. Given a file,
// it writes "paused N" there whenever the program thread begins a key wait (the only one it makes
// is the pause), N being the count its title shows then.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "runtime/frame/frame.h"
#include "runtime/window/window.h"

namespace {

std::atomic<uint64_t> count{0};
std::string pause_file;

void counting_title_body() {
    const statement_frame f;
    if (!pause_file.empty()) {
        std::thread([] {
            bool was_waiting = false;
            for (;;) {
                const bool waiting = frame.program_waiting_for_key.load();
                if (waiting && !was_waiting) {
                    std::ofstream(pause_file) << "paused " << count.load() << "\n";
                }
                was_waiting = waiting;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }).detach();
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sub__title("count " + std::to_string(count.fetch_add(1) + 1));
        f.end(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    pause_file = argc > 1 ? argv[1] : "";
    return window_main(argc, argv, counting_title_body);
}
