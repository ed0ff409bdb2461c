// _DISPLAY and _AUTODISPLAY, which take the window image out of the main loop's hands, and the
// queries of the full-screen setting.
#include <chrono>
#include <thread>

#include "runtime/base/error.h"
#include "runtime/screen/screen.h"

display_requests_state display_requests;

void sub__display() {
    if (error_pending()) {
        return;
    }
    if (frame.autodisplay.load() == 0) {
        display();
        return;
    }
    // Hand the next conversion to the main loop, which then leaves automatic conversion off.
    frame.autodisplay.store(-1);
    while (frame.autodisplay.load() != 0 && frame.stop_program.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void sub__autodisplay() {
    if (error_pending()) {
        return;
    }
    frame.autodisplay.store(1);
}

int32_t func__autodisplay() {
    return frame.autodisplay.load() != 0 ? -1 : 0;
}

int32_t func__fullscreen() {
    const int32_t pending = display_requests.full_screen_set.load();
    return pending >= 0 ? pending : display_requests.full_screen.load();
}

int32_t func__fullscreensmooth() {
    return -display_requests.fullscreen_smooth.load();
}
