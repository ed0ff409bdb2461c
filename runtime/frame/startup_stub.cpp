// Placeholder pieces of the frame until the start-up sequence lands.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "runtime/frame/frame.h"

int frame_main(int, char**, program_body) { return 1; }

void end() {
    frame.exit_ok.fetch_or(1);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}
