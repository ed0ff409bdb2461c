// The window backend's message box with the real dialog programs on a private X server, answered
// with key presses, and the fall-back to standard error when no box can be shown.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>

#include "runtime/frame/frame.h"
#include "runtime/window/window_internal.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/window_test.h"

namespace {

using namespace std::chrono_literals;

// Sets or removes an environment variable for the test's duration.
class scoped_env {
   public:
    scoped_env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name); old != nullptr) {
            had_old_ = true;
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~scoped_env() {
        if (had_old_) {
            setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

   private:
    std::string name_;
    bool had_old_ = false;
    std::string old_;
};

// The message box shown on the test's server.
class PrivateDisplay : public x_session::WindowTest {
   protected:
    // Shows the box on the server, presses `key` once its window is up (again every half
    // second, until the dialog has taken it) and returns the answer.
    int32_t answer_box(const char* title, const char* buttons, KeySym key) {
        scoped_env display("DISPLAY", server().display_name().c_str());
        auto answer = std::async(std::launch::async, [=] {
            return message_box_show("Line: 44 (in main module)\nFile not found\nContinue?", title,
                                    buttons);
        });
        const Window window = x_session::find_window(x(), title, 20s);
        const bool answered = WindowTest::answer(
            window, key, [&] { return answer.wait_for(0s) == std::future_status::ready; });
        if (!answered) {
            ADD_FAILURE() << "the box titled " << title << " was not answered";
        }
        return answer.get();
    }
};

}  // namespace

TEST_F(PrivateDisplay, the_dialog_program_answers_with_the_key_pressed) {
    struct keyed_answer {
        const char* title;
        const char* buttons;
        KeySym key;
        int32_t answer;
    };
    const keyed_answer cases[] = {
        {"Unhandled Error #53 - korel-editor", "yesno", XK_Return, 1},  // Yes is the default
        {"Unhandled Error #53 - C:\\KOREL\\KOREL.EXE", "yesno", XK_Escape, 0},  // closed: No
        {"Critical Error #1", "ok", XK_Return, 1},
    };
    for (const keyed_answer& c : cases) {
        EXPECT_EQ(answer_box(c.title, c.buttons, c.key), c.answer) << c.title;
    }
}

// Without zenity on the search path the box comes from xmessage, with the same answers.
TEST_F(PrivateDisplay, falls_back_to_xmessage_without_zenity) {
    const test_support::scratch_directory dir("korel-box");
    ASSERT_TRUE(dir.made());
    std::filesystem::create_symlink("/usr/bin/xmessage", dir.path() / "xmessage");
    scoped_env path("PATH", dir.path().c_str());
    EXPECT_EQ(answer_box("Unhandled Error #62 - korel", "yesno", XK_Return), 1);
    EXPECT_EQ(answer_box("Critical Error #2", "ok", XK_Return), 1);
}

// With no display to show a box on, the text goes to standard error and the program goes on.
TEST(MessageBox, writes_to_standard_error_and_answers_yes_without_a_display) {
    for (const char* display : {static_cast<const char*>(nullptr), "", ":65001"}) {
        scoped_env env("DISPLAY", display);
        ::testing::internal::CaptureStderr();
        const int32_t answer =
            message_box_show("Line: 44 (in main module)\nFile not found\nContinue?",
                             "Unhandled Error #53 - korel", "yesno");
        const std::string written = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(written,
                  "Unhandled Error #53 - korel\nLine: 44 (in main module)\nFile not found\n"
                  "Continue?\n");
    }
}

// A box whose display goes away while it is up gives no answer: the dialog program ends as if
// No had been chosen, and the process ends as it does whenever the display is lost.
TEST(MessageBox, display_lost_while_the_box_is_up_ends_the_process_with_exit_code_1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto box_lost = [] {
        window_watch_display_connections();
        // Kept to the end of the process: the thread that ends the server may still hold it.
        auto* server = new x_session::xvfb_server();
        if (!server->started()) {
            std::exit(2);
        }
        scoped_env display("DISPLAY", server->display_name().c_str());
        // The server goes once the dialog program has been running for a moment.
        std::thread([server] {
            const auto dialog_started = [] {
                for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
                    std::ifstream children(task.path() / "children");
                    pid_t child = 0;
                    while (children >> child) {
                        std::ifstream name("/proc/" + std::to_string(child) + "/comm");
                        std::string comm;
                        if (name >> comm && comm == "zenity") {
                            return true;
                        }
                    }
                }
                return false;
            };
            test_support::wait_for(dialog_started, 10s);
            std::this_thread::sleep_for(300ms);
            server->end_now(SIGTERM);
        }).detach();
        message_box_show("Line: 44 (in main module)\nFile not found\nContinue?",
                         "Unhandled Error #53 - korel-editor", "yesno");
    };
    EXPECT_EXIT(box_lost(), ::testing::ExitedWithCode(1), ": lost the connection to the display\n");
}
