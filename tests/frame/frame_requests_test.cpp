// The program's requests to the frame and the window: full screen, the executable's directory,
// and the window-message queue with and without a window.
#include <string>

#include "runtime/frame/frame.h"
#include "runtime/frame/window_queue.h"
#include "runtime/screen/screen.h"
#include "tests/support/runtime_fixture.h"

using FullScreenRequests = RuntimeTest;

TEST_F(FullScreenRequests, fullscreen_methods_ask_for_their_settings) {
    struct request_case {
        int32_t method;
        int32_t passed;
        int32_t pending;  // full_screen_set afterwards; -1 when the setting is already current
        int32_t smooth;
    };
    const request_case cases[] = {
        {0, 0, 1, 0}, {1, 0, -1, 0}, {2, 1, 1, 1}, {3, 0, 2, 0}, {3, 3, 2, 1}, {4, 0, -1, 0},
    };
    for (const request_case& c : cases) {
        runtime_init();
        sub__fullscreen(c.method, c.passed);
        EXPECT_EQ(display_requests.full_screen_set.load(), c.pending) << "method " << c.method;
        EXPECT_EQ(display_requests.fullscreen_smooth.load(), c.smooth) << "method " << c.method;
        EXPECT_EQ(display_requests.force_display_update.load(), 1) << "method " << c.method;
    }
}

TEST(ExecutableDirectory, cuts_the_path_at_its_last_separator) {
    struct path_case {
        const char* path;
        const char* directory;
    };
    const path_case cases[] = {
        {"/work/main/build/korel-editor", "/work/main/build"},
        {"C:\\GAMES\\KOREL\\KOREL.EXE", "C:\\GAMES\\KOREL"},
        {"C:KOREL.EXE", "C:"},
        {"/korel-editor", "/"},
        {"korel-editor", ""},
    };
    for (const path_case& c : cases) {
        EXPECT_EQ(executable_directory_of(c.path), c.directory) << c.path;
    }
}

namespace {

// A request that notes that it ran and that it was destroyed.
struct noting_message : window_message {
    noting_message(int* executed, int* destroyed, completion* done)
        : window_message(done), executed(executed), destroyed(destroyed) {}
    ~noting_message() override { ++*destroyed; }
    void execute() override { ++*executed; }
    int* executed;
    int* destroyed;
};

// The queue taking messages as if a window were up, for the length of one test.
class WindowQueue : public RuntimeTest {
   protected:
    void TearDown() override { window_queue_set_accepting(false); }
};

}  // namespace

TEST_F(WindowQueue, without_a_window_releases_waiting_senders_and_drops_the_rest) {
    int executed = 0;
    int destroyed = 0;
    completion done;
    noting_message waited(&executed, &destroyed, &done);
    queue_window_message(&waited);
    done.wait();  // returns at once
    queue_window_message(new noting_message(&executed, &destroyed, nullptr));

    EXPECT_EQ(executed, 0);
    EXPECT_EQ(destroyed, 1);  // the one without a completion
}

TEST_F(WindowQueue, window_thread_pass_executes_in_order_and_frees_what_the_queue_owns) {
    window_queue_set_accepting(true);
    int executed = 0;
    int destroyed = 0;
    completion done;
    noting_message waited(&executed, &destroyed, &done);
    queue_window_message(new noting_message(&executed, &destroyed, nullptr));
    queue_window_message(&waited);

    process_window_queue();
    done.wait();

    EXPECT_EQ(executed, 2);
    EXPECT_EQ(destroyed, 1);  // the sender keeps the one it waited for
    EXPECT_TRUE(window_queue.messages.empty());
}
