// Running a program body without a window of the frame's own: the program, timer and main-loop
// threads as in the real program, with the host the caller gives, and the exit code handed back
// to the caller instead of ending the process.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "runtime/frame/frame.h"
#include "runtime/frame/threads.h"

namespace {

// The runner waits here for the program thread to be parked where it touches nothing. A run
// with a window never waits: its process ends from the main loop.
struct parking_state {
    std::mutex mutex;
    std::condition_variable changed;
    bool parked = false;
};

parking_state parking;

}  // namespace

void park_program_thread() {
    {
        const std::lock_guard lock(parking.mutex);
        parking.parked = true;
        parking.changed.notify_all();
    }
    // Nobody ever wakes this thread: it stays blocked, reading no state of a next run. The mutex
    // and condition are never destroyed, since the process may end while it waits.
    static auto* never_mutex = new std::mutex;
    static auto* never = new std::condition_variable;
    std::unique_lock lock(*never_mutex);
    for (;;) {
        never->wait(lock);
    }
}

int frame_run_headless(program_body body, runtime_host& host) {
    {
        const std::lock_guard lock(parking.mutex);
        parking.parked = false;
    }
    host_install(host);

    std::thread(run_program_body, body).detach();
    std::thread timer(TIMERTHREAD);
    std::thread main_loop(MAIN_LOOP);
    // The main loop ends with `program_exit`, from which a host without a window returns.
    main_loop.join();
    timer.join();

    std::unique_lock lock(parking.mutex);
    parking.changed.wait(lock, [] { return parking.parked; });
    return frame_private.exit_code.load();
}
