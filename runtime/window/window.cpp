// The window: creating it with its callbacks, the event loop on the initial thread, the idle
// callback with its frame pacing, and the work of each window message.
#include <GL/glew.h>
// glew.h must come first.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "runtime/frame/frame.h"
#include "runtime/frame/window.h"
#include "runtime/input/input.h"
#include "runtime/screen/screen.h"
#include "runtime/window/window_internal.h"

namespace {

bool glut_ready = false;

// The idle pacing: when the last idle pass began and the sleep carried over to the next.
using pacing_clock = std::chrono::steady_clock;
pacing_clock::time_point idle_previous = pacing_clock::now();
double idle_budget_ms = 0.0;

double ms_between(pacing_clock::time_point a, pacing_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// A pacing sleep in progress: it began at `idle_sleep_start` and ends at `idle_deadline`.
bool idle_waiting = false;
pacing_clock::time_point idle_sleep_start;
pacing_clock::time_point idle_deadline;

// freeglut's connection, and the event the converter signals when it has published a frame.
Display* window_display = nullptr;
std::atomic<int> frame_published_fd{-1};

enum class idle_wake { deadline, frame_published, window_events };

// The pacing sleep, cut short by work that should not wait for it: events from the window
// system (a key press goes to the program at once instead of up to a frame later) and a newly
// converted frame (it is presented at once).
idle_wake wait_for_window_work(pacing_clock::time_point deadline) {
    const int published_fd = frame_published_fd.load();
    if (window_display == nullptr || published_fd < 0) {
        std::this_thread::sleep_until(deadline);
        return idle_wake::deadline;
    }
    XFlush(window_display);
    for (;;) {
        if (XEventsQueued(window_display, QueuedAlready) > 0) {
            return idle_wake::window_events;
        }
        const double remaining_ms = ms_between(pacing_clock::now(), deadline);
        if (remaining_ms <= 0.0) {
            return idle_wake::deadline;
        }
        pollfd waits[2] = {{ConnectionNumber(window_display), POLLIN, 0},
                           {published_fd, POLLIN, 0}};
        if (poll(waits, 2, static_cast<int>(std::ceil(remaining_ms))) <= 0) {
            continue;
        }
        if ((waits[1].revents & POLLIN) != 0) {
            uint64_t count = 0;
            (void)!read(published_fd, &count, sizeof count);
            return idle_wake::frame_published;
        }
        // A connection that has gone counts as events: reading them meets the break.
        if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            return idle_wake::window_events;
        }
    }
}

void mouse_ignored(int, int, int, int) {}
void motion_ignored(int, int) {}
void wheel_ignored(int, int, int, int) {}

}  // namespace

void window_refresh_cached_values(window_cached_values& cached) {
    if (!glut_ready) {
        return;
    }
    cached.x = glutGet(GLUT_WINDOW_X);
    cached.y = glutGet(GLUT_WINDOW_Y);
    cached.border_width = glutGet(GLUT_WINDOW_BORDER_WIDTH);
    cached.header_height = glutGet(GLUT_WINDOW_HEADER_HEIGHT);
}

int32_t window_get(int32_t query) {
    {
        const std::lock_guard lock(window_queue.mutex);
        switch (query) {
            case GLUT_WINDOW_X:
                return window_queue.cached.x;
            case GLUT_WINDOW_Y:
                return window_queue.cached.y;
            case GLUT_WINDOW_BORDER_WIDTH:
                return window_queue.cached.border_width;
            case GLUT_WINDOW_HEADER_HEIGHT:
                return window_queue.cached.header_height;
            default:
                break;
        }
    }
    completion done;
    glut_message_get message(query, &done);
    queue_window_message(&message);
    done.wait();
    return message.result;
}

void glut_message_set_cursor::execute() {
    glutSetCursor(style);
}

void glut_message_warp_pointer::execute() {
    glutWarpPointer(x, y);
}

void glut_message_get::execute() {
    result = glutGet(static_cast<GLenum>(query));
}

void glut_message_iconify_window::execute() {
    glutIconifyWindow();
}

void glut_message_position_window::execute() {
    glutPositionWindow(x, y);
}

void glut_message_show_window::execute() {
    glutShowWindow();
}

void glut_message_hide_window::execute() {
    glutHideWindow();
}

void glut_message_set_window_title::execute() {
    glutSetWindowTitle(title.c_str());
}

void glut_message_exit_program::execute() {
    process_exit_now(code);
}

bool window_presetup(int argc, char** argv) {
    // The command line is the program's, not the window system's: freeglut sees only the name.
    char fallback_name[] = "korel";
    char* glut_argv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallback_name, nullptr};
    int glut_argc = 1;
    glutInit(&glut_argc, glut_argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_MULTISAMPLE);
    if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) {
        return false;
    }
    // The close request is caught below the window system's event handling, so freeglut never
    // sees it; this is only the fallback should one slip through.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutInitWindowSize(640, 400);
    const std::string title = frame.window_title.value_or("Untitled");
    if (glutCreateWindow(title.c_str()) <= 0) {
        return false;
    }
    platform_install_window_hooks(glXGetCurrentDisplay());
    platform_install_key_hooks(glXGetCurrentDisplay(), glXGetCurrentDrawable());
    window_display = glXGetCurrentDisplay();
    frame_published_fd.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));

    const GLenum loader = glewInit();
    if (loader != GLEW_OK) {
        gui_alert(reinterpret_cast<const char*>(glewGetErrorString(loader)), "Alert", "ok");
    } else {
        display_requests.framebufferobjects_supported.store(GLEW_EXT_framebuffer_object ? 1 : 0);
    }

    glutDisplayFunc(GLUT_DISPLAY_REQUEST);
    glutReshapeFunc(GLUT_RESHAPE_FUNC);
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
        for (glut_message* message : window_queue.messages) {
            if (message->done != nullptr) {
                message->done->finish();
            } else {
                delete message;
            }
        }
        window_queue.messages.clear();
    }
    frame.exit_value.fetch_or(1);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

void GLUT_IDLEFUNC() {
    process_window_queue();

    // Pace the window thread to `max_fps`, carrying at most one frame of debt. The sleep of a
    // pass may be interrupted by window events, which freeglut dispatches before it calls this
    // again to go on with the same sleep.
    if (!idle_waiting) {
        const double frame_ms = 1000.0 / frame.max_fps;
        const pacing_clock::time_point now = pacing_clock::now();
        idle_budget_ms += frame_ms - ms_between(idle_previous, now);
        idle_previous = now;
        if (idle_budget_ms <= 0.0) {
            while (idle_budget_ms < -frame_ms) {
                idle_budget_ms += frame_ms;
            }
            glutPostRedisplay();
            return;
        }
        idle_waiting = true;
        idle_sleep_start = now;
        idle_deadline = now + std::chrono::milliseconds(static_cast<int64_t>(idle_budget_ms));
    }
    if (wait_for_window_work(idle_deadline) == idle_wake::window_events) {
        return;
    }
    idle_budget_ms -= ms_between(idle_sleep_start, pacing_clock::now());
    idle_waiting = false;
    glutPostRedisplay();
}

void window_frame_published() {
    const int fd = frame_published_fd.load();
    if (fd >= 0) {
        const uint64_t one = 1;
        (void)!write(fd, &one, sizeof one);
    }
}
