// The main-loop thread (BIOS tick count, retrace flags, window image refresh, lock-key follow-up
// and the shutdown handshake), the timer thread, and the last step of every orderly exit.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "runtime/base/shared_byte.h"
#include "runtime/base/wake_signal.h"
#include "runtime/frame/frame.h"
#include "runtime/frame/threads.h"
#include "runtime/input/input.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"

namespace {

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// TIMER: seconds since local midnight, to the millisecond.
double seconds_since_midnight() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t whole = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&whole, &local);
    const auto ms_part = std::chrono::duration_cast<std::chrono::milliseconds>(
                             now - std::chrono::system_clock::from_time_t(whole))
                             .count();
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ms_part / 1000.0;
}

}  // namespace

// The BIOS tick counter at 0040:006C counts 18.2 ticks a second from midnight; only its low three
// bytes are kept up to date. The program thread writes them too, as a key wait ends.
void update_bios_tick_count() {
    const auto ms =
        static_cast<int64_t>(std::llround(seconds_since_midnight() * 1000.0)) % 86400000;
    const auto ticks = static_cast<uint32_t>(static_cast<double>(ms) * 0.0182);
    for (uint32_t i = 0; i < 3; ++i) {
        shared_byte(memory.cmem[0x46C + i])
            .store(static_cast<uint8_t>(ticks >> (8 * i)), std::memory_order_relaxed);
    }
}

namespace {

constexpr auto pass_length = std::chrono::milliseconds(16);
using pass_clock = wake_signal::clock;

// The window image: automatic refresh while `autodisplay` is 1; a program that asked for one
// frame by hand (-1) gets it and automatic refresh stays off.
void refresh_window_image() {
    const int32_t mode = frame.autodisplay.load();
    if (mode == 1) {
        display();
    } else if (mode == -1) {
        display();
        frame.autodisplay.store(0);
    }
}

// A flag that the main loop acts on at the start of its next pass.
bool main_loop_called() {
    return frame.exit_value.load() != 0 || frame.close_program.load() != 0 ||
           frame_private.lock_mainloop.load() != 0 ||
           display_requests.force_display_update.load() != 0;
}

// While the program waits for a key it draws nothing, so a beat's conversion would show the frame
// already shown, unless the beat turns the blink phase (every 8 beats) or the clock changes the
// frame (mode 10). Nor does anybody look at the BIOS tick count or the retrace flags meanwhile,
// and the lock keys are followed again once the wait ends.
bool may_sleep_through_beats() {
    return program_waits() && host_in_use().takes_beat_frames() && frame.autodisplay.load() != -1 &&
           !main_loop_called() && !display_follows_the_clock();
}

// The longest sleep through beats, when no beat would show anything: about 18 hours, after which
// the main loop looks round once and sleeps again.
constexpr int32_t passes_without_end = 1 << 22;

// The passes from the coming one on that the main loop may sleep through as one: those before the
// next beat that turns the blink phase, when that turn shows on the page; all of them when
// nothing on it blinks by the counter (a graphics page, a text page without cursor or blinking
// characters).
int32_t passes_to_sleep_through(int32_t pass_toggle) {
    if (!may_sleep_through_beats()) {
        return 0;
    }
    // A paused program's window keeps the image the pause began with: no blink shows until the
    // pause ends, which wakes the loop.
    if (!display_blink_shows() || frame.suspend_program.load() != 0) {
        return passes_without_end;
    }
    uint32_t beat = display_requests.frame.load();
    int32_t passes = 0;
    for (int32_t toggle = pass_toggle;; ++passes) {
        toggle ^= 1;
        if (toggle == 1) {
            if (beat % 8 == 0) {
                return passes;
            }
            ++beat;
        }
    }
}

// A sleep of the main loop to `deadline`, during which a program beginning to wait for a key has
// its page converted at once. Such a conversion is not a beat: the blink counter `frame` does not
// move, so the blink keeps its period. A sleep through beats ends early, as it is woken, once it
// may no longer go on.
void nap_until(pass_clock::time_point deadline, bool through_beats) {
    const bool blink_shows = through_beats && display_blink_shows();
    const bool paused = frame.suspend_program.load() != 0;
    while (main_loop_wake.wait_until(deadline)) {
        if (program_waits() && frame.autodisplay.load() == 1) {
            display();
        }
        if (through_beats && (!may_sleep_through_beats() || display_blink_shows() != blink_shows ||
                              (frame.suspend_program.load() != 0) != paused)) {
            return;
        }
    }
}

// Given with the stop, so that the timer thread acknowledges it at once instead of polling.
wake_signal stop_given;

void shut_down() {
    frame.stop_program.store(1);
    stop_given.signal();
    frame.vxevent.store(1);
    program_wake.signal();  // a key wait or a pause sees the stop at once
    // The program thread acknowledges from `end` (at its next statement boundary or inside a key
    // wait), the timer thread as soon as it sees the stop.
    while (frame_private.exit_ok.load() != 3) {
        sleep_ms(16);
    }
    close_all_files();
    program_exit(frame_private.exit_code.load());
}

}  // namespace

void MAIN_LOOP() {
    int32_t pass_toggle = 0;
    pass_clock::time_point pass_end = pass_clock::now();
    for (;;) {
        if (frame_private.lock_mainloop.load() == 1) {
            frame_private.lock_mainloop.store(2);
            while (frame_private.lock_mainloop.load() == 2) {
                sleep_ms(1);
            }
            pass_end = pass_clock::now();
        }
        if (frame.exit_value.load() != 0 && frame.exit_blocked.load() == 0) {
            break;
        }
        update_bios_tick_count();

        // The passes keep to a grid of 16 ms, begun again when one ran long.
        const pass_clock::time_point now = pass_clock::now();
        pass_end = now < pass_end + pass_length ? pass_end + pass_length : now + pass_length;

        // While the program waits for a key, the passes up to the next beat that shows something
        // new are one sleep. The passes that end during it only count their beats.
        if (const int32_t through = passes_to_sleep_through(pass_toggle); through > 0) {
            nap_until(pass_end + through * pass_length, true);
            const pass_clock::time_point woken = pass_clock::now();
            const int32_t ended =
                woken < pass_end
                    ? 0
                    : std::min(through, static_cast<int32_t>((woken - pass_end) / pass_length) + 1);
            // Every second pass is a beat: those at which the toggle becomes 1.
            display_requests.frame.fetch_add(static_cast<uint32_t>((ended + 1 - pass_toggle) / 2));
            pass_toggle ^= ended & 1;
            pass_end += ended * pass_length;
        }

        // The pass's 16 ms in one sleep: the retrace flags go up at its end. Nothing here waits
        // on them, so standing 1 ms apart from the pass's work would only cost a second wake-up
        // every pass.
        nap_until(pass_end, false);
        frame_private.vertical_retrace_happened.store(1);
        frame_private.vertical_retrace_in_progress.store(1);

        if (frame.close_program.load() != 0) {
            frame_private.lock_mainloop.store(2);
            break;
        }

        pass_toggle ^= 1;
        if (pass_toggle == 1) {
            if (host_in_use().takes_beat_frames()) {
                refresh_window_image();
                display_requests.frame.fetch_add(1);
            }
            frame_private.vertical_retrace_in_progress.store(0);
        } else {
            keyboard_follow_lock_states();
        }
        frame_private.main_loop_passes.fetch_add(1);
    }
    shut_down();
}

void TIMERTHREAD() {
    // No timer events are armed; the thread's one duty is to acknowledge the shutdown.
    while (frame.stop_program.load() == 0) {
        stop_given.wait();
    }
    frame_private.exit_ok.fetch_or(2);
}

void program_exit(int32_t code) {
    host_in_use().exit_program(code);
}
