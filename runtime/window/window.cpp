// The window: creating it with its callbacks, the event loop on the initial thread, the idle
// callback that presents only what is new, and the work of each window message.
#include "runtime/window/window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <utility>

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sched.h>

#include "runtime/frame/frame.h"
#include "runtime/frame/window_queue.h"
#include "runtime/input/input.h"
#include "runtime/screen/screen.h"
#include "runtime/window/window_internal.h"

namespace {

bool glut_ready = false;

using pacing_clock = std::chrono::steady_clock;

// freeglut's connection, which the idle pass waits on beside the window-work signal.
Display* window_display = nullptr;

// A change asked of the window library that it makes only when the idle pass returns.
bool library_work_asked = false;

enum class idle_wake { deadline, window_work, window_events };

// The window thread's sleep while there is nothing to show: it ends with events from the window
// system (a key press goes to the program at once), with window work (a published frame, a
// queued message), or at `deadline`.
idle_wake wait_for_window_work(pacing_clock::time_point deadline) {
    if (window_display == nullptr) {
        return window_queue.work.wait_until(deadline) ? idle_wake::window_work
                                                      : idle_wake::deadline;
    }
    XFlush(window_display);
    for (;;) {
        if (XEventsQueued(window_display, QueuedAlready) > 0) {
            return idle_wake::window_events;
        }
        const auto remaining = deadline - pacing_clock::now();
        if (remaining <= pacing_clock::duration::zero()) {
            return idle_wake::deadline;
        }
        const auto remaining_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count();
        const timespec timeout{static_cast<time_t>(remaining_ns / 1'000'000'000),
                               static_cast<long>(remaining_ns % 1'000'000'000)};
        pollfd waits[2] = {{ConnectionNumber(window_display), POLLIN, 0},
                           {window_queue.work.fd(), POLLIN, 0}};
        if (ppoll(waits, 2, &timeout, nullptr) <= 0) {
            continue;
        }
        if ((waits[1].revents & POLLIN) != 0) {
            window_queue.work.take();
            return idle_wake::window_work;
        }
        // A connection that has gone counts as events: reading them meets the break.
        if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            return idle_wake::window_events;
        }
    }
}

// With nothing to show the window thread sleeps until something wakes it: every change it serves
// does (an event of the window system, a published frame, a queued message; the end of a pause
// and a reshape arrive as events, a full-screen change with the frame it forces). The hour only
// bounds the wait.
constexpr auto idle_longest_sleep = std::chrono::hours(1);

// Where OpenGL is drawn in software, the rasteriser starts a thread per core and wakes every one
// of them for each frame; the window's frames (one quad, at most the size of the screen) keep
// four busy at the most, and the rest would only cost wake-ups: a blinking cursor on 15 cores
// spent 0.4 % of a core on them. The cores counted are those this process may run on (a process
// held to two cores would otherwise start four threads on them). A setting the user made stays;
// other drivers ignore it. This runs before any other thread of the process exists.
void limit_software_rasteriser_threads() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    unsigned cores = 0;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    if (cores == 0) {
        cores = std::thread::hardware_concurrency();
    }
    setenv("LP_NUM_THREADS", std::to_string(std::clamp(cores, 1u, 4u)).c_str(), 0);
}

void mouse_ignored(int, int, int, int) {}
void motion_ignored(int, int) {}
void wheel_ignored(int, int, int, int) {}

}  // namespace

std::atomic<uint64_t> window_cache_refreshes{0};
window_cached_values window_cache;

void window_refresh_cached_values() {
    // Four round trips to the server: only after an event that can have changed the answers.
    if (!glut_ready || !window_placement_changed.exchange(false)) {
        return;
    }
    window_cache_refreshes.fetch_add(1);
    const host_window_values values{glutGet(GLUT_WINDOW_X), glutGet(GLUT_WINDOW_Y),
                                    glutGet(GLUT_WINDOW_BORDER_WIDTH),
                                    glutGet(GLUT_WINDOW_HEADER_HEIGHT)};
    const std::lock_guard lock(window_cache.mutex);
    window_cache.values = values;
}

void window_message_set_title::execute() {
    glutSetWindowTitle(title.c_str());
}

void window_message_exit_program::execute() {
    process_exit_now(code);
}

bool window_presetup(int argc, char** argv) {
    limit_software_rasteriser_threads();
    // The command line is the program's, not the window system's: freeglut sees only the name.
    char fallback_name[] = "korel";
    char* glut_argv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallback_name, nullptr};
    int glut_argc = 1;
    glutInit(&glut_argc, glut_argv);
    // Only what the presenter draws with: it tests no depth and rasterises whole pixels, so a
    // depth buffer or samples would change nothing on screen and make every frame dearer.
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA);
    if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) {
        return false;
    }
    // The close request is caught below the window system's event handling, so freeglut never
    // sees it; this is only the fallback should one slip through.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutInitWindowSize(640, 400);
    const std::string title = frame_private.window_title.value_or("Untitled");
    if (glutCreateWindow(title.c_str()) <= 0) {
        return false;
    }
    window_install_window_hooks(glXGetCurrentDisplay());
    window_install_key_hooks(glXGetCurrentDisplay(), glXGetCurrentDrawable());
    window_display = glXGetCurrentDisplay();

    glutDisplayFunc(GLUT_DISPLAY_REQUEST);
    glutReshapeFunc(GLUT_RESHAPE_FUNC);
    glutWindowStatusFunc(window_status_changed);
    glutIdleFunc(GLUT_IDLEFUNC);
    glutKeyboardFunc(GLUT_KEYBOARD_FUNC);
    glutKeyboardUpFunc(GLUT_KEYBOARDUP_FUNC);
    glutSpecialFunc(GLUT_SPECIAL_FUNC);
    glutSpecialUpFunc(GLUT_SPECIALUP_FUNC);
    glutEntryFunc(GLUT_ENTRY_FUNC);
    glutMouseFunc([](int button, int state, int x, int y) { mouse_ignored(button, state, x, y); });
    glutMotionFunc(motion_ignored);
    glutPassiveMotionFunc(motion_ignored);
    glutMouseWheelFunc(wheel_ignored);

    glut_ready = true;
    window_queue_set_accepting(true);
    return true;
}

void run_window_loop(int, char**) {
    std::thread(MAIN_LOOP).detach();
    // While the main loop converts the first frame.
    present_warm_up();
    glutMainLoop();
    // freeglut returns only when its window is gone: treat that as a close request, and release
    // every sender, so the main-loop thread ends the process itself.
    glut_ready = false;
    window_queue_set_accepting(false);
    {
        const std::lock_guard lock(window_queue.mutex);
        for (window_message* message : window_queue.messages) {
            if (message->done != nullptr) {
                message->done->finish();
            } else {
                delete message;
            }
        }
        window_queue.messages.clear();
    }
    frame_request_exit(1);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

void window_library_work_asked() {
    library_work_asked = true;
}

void GLUT_IDLEFUNC() {
    // A wake-up given from here on is seen by the wait below: nothing is lost in between.
    window_queue.work.take();
    window_refresh_cached_values();
    process_window_queue();
    // Asked since the last pass (by the display callback, a message, this pass): the window
    // library has not done it yet.
    bool library_work = std::exchange(library_work_asked, false);

    // Present only what is new, at once, unless a stream of frames comes faster than `max_fps`
    // a second: such a frame waits for its moment instead of being dropped.
    if (present_wanted()) {
        const pacing_clock::time_point earliest = present_earliest();
        if (pacing_clock::now() >= earliest) {
            present_new_frame();
            return;
        }
        if (library_work) {
            return;
        }
        // Counted once for each frame that waits, however often the wait is woken.
        static uint64_t held_frame = 0;
        if (const uint64_t newest = display_frame_last_published(); newest != held_frame) {
            held_frame = newest;
            window_held_presents.fetch_add(1);
        }
        wait_for_window_work(earliest);
        return;
    }
    if (library_work) {
        return;  // the window library does what was asked of it once this pass returns
    }
    wait_for_window_work(pacing_clock::now() + idle_longest_sleep);
}
