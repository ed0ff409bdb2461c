// Running a program body without a window: the program, timer and main-loop threads as in the
// real program, with the exit code handed back to the caller instead of ending the process.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "runtime/frame/frame.h"
#include "runtime/frame/threads.h"

namespace {

// One headless run at a time; the runner waits here for the exit code and for the program
// thread to be parked where it touches nothing.
struct headless_run_state {
    std::mutex mutex;
    std::condition_variable changed;
    bool exited = false;
    int32_t code = 0;
    bool parked = false;
};

headless_run_state run;

}  // namespace

void headless_hand_back(int32_t code) {
    const std::lock_guard lock(run.mutex);
    run.exited = true;
    run.code = code;
    run.changed.notify_all();
}

void headless_park_for_good() {
    {
        const std::lock_guard lock(run.mutex);
        run.parked = true;
        run.changed.notify_all();
    }
    // Nobody ever wakes this thread: it stays blocked, reading no state of the next run. The
    // mutex and condition are never destroyed, since the process may end while it waits.
    static auto* never_mutex = new std::mutex;
    static auto* never = new std::condition_variable;
    std::unique_lock lock(*never_mutex);
    for (;;) {
        never->wait(lock);
    }
}

int frame_run_headless(program_body body) {
    {
        const std::lock_guard lock(run.mutex);
        run.exited = false;
        run.code = 0;
        run.parked = false;
    }
    frame_private.headless.store(true);

    std::thread(run_program_body, body).detach();
    std::thread timer(TIMERTHREAD);
    std::thread main_loop(MAIN_LOOP);
    main_loop.join();
    timer.join();

    std::unique_lock lock(run.mutex);
    run.changed.wait(lock, [] { return run.exited && run.parked; });
    frame_private.headless.store(false);
    return run.code;
}
