// Runtime errors: the pending-error rule, the message table, the error box's texts and answers,
// and the critical errors that end the process.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/frame/frame.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/stub_host.h"

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

namespace {

// Records every box and answers the next with the answer it is given; in a child process that
// ends, the box is seen through standard error.
stub_host host;

// Every test here starts from the same recording host, reinstalled and answering 1 (Yes) without
// printing. A typical test raises a code with error(), attaches a position with error_set_line(),
// and lets fix_error() show the box, because an ordinary error is only recorded until then. Tests
// that survive the box read it back through last_box(); those that end the process run in a child
// and match the printed box or the exit code.
class RuntimeErrors : public RuntimeTest {
   protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The host outlives each test, so boxes left from an earlier one would spoil checks such
        // as a count of exactly one.
        host.clear();
        host.answer_boxes_with(1);
        host.print_boxes(false);
        host_install(host);
    }
    // The last box shown.
    static stub_host::box last_box() {
        const std::vector<stub_host::box> shown = host.boxes();
        // back() on an empty vector is undefined, so a missing box comes back as an empty one and
        // fails the text comparison instead.
        return shown.empty() ? stub_host::box{} : shown.back();
    }
};

}  // namespace

TEST_F(RuntimeErrors, keeps_only_the_first_error_and_reports_codes_below_one_as_5) {
    struct reported {
        int32_t code;
        int32_t pending;
    };
    for (const reported& c : {reported{53, 53}, reported{0, 5}, reported{-7, 5}}) {
        // Without a fresh runtime the previous case's code would still be pending, and this one
        // would be dropped.
        runtime_init();
        error(c.code);
        EXPECT_EQ(frame.new_error, c.pending) << "code " << c.code;
        EXPECT_EQ(frame.vxevent.load(), 1) << "code " << c.code;
        // For the first case 53 is pending, so 64 is dropped and new_error stays 53.
        error(64);
        EXPECT_EQ(frame.new_error, c.pending) << "second error after " << c.code;
    }
    EXPECT_TRUE(host.boxes().empty());
}

TEST(ErrorNames, reads_unprintable_error_for_codes_without_an_entry) {
    struct entry {
        int32_t code;
        const char* text;
    };
    const entry cases[] = {
        {0, "No error"},
        {5, "Illegal function call"},
        {53, "File not found"},
        {76, "Path not found"},
        {258, "Invalid handle"},
        {315, "_ASSERT failed (check console for description)"},
        {11, "Unprintable error"},  // critical only: it never reaches the table
        {21, "Unprintable error"},
        {257, "Unprintable error"},
        {316, "Unprintable error"},
        {400, "Unprintable error"},
        {-1, "Unprintable error"},
    };
    for (const entry& c : cases) {
        // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(name_of(c.code), c.text) << "code " << c.code;
    }
}

TEST_F(RuntimeErrors, names_the_program_without_its_directory_in_the_box_title) {
    // Either kind of slash separates, whichever comes last: "./mixed\dir/korel" is cut after the
    // final "/", leaving "korel".
    const char* paths[][2] = {
        {"/usr/local/games/korel-editor", "korel-editor"},
        {"C:\\SPIELE\\KOREL\\KOREL.EXE", "KOREL.EXE"},
        {"./mixed\\dir/korel", "korel"},
        {"korel", "korel"},
    };
    for (const auto& path : paths) {
        runtime_init();
        frame_private.program_path = path[0];
        error(53);
        // An include line of 0 with no file name is what makes the box say "in main module".
        error_set_line(44, 0, nullptr);
        fix_error();
        EXPECT_EQ(last_box().title, std::string("Unhandled Error #53 - ") + path[1]);
        EXPECT_EQ(last_box().message, "Line: 44 (in main module)\nFile not found\nContinue?");
        EXPECT_EQ(last_box().buttons, "yesno");
    }
}

TEST_F(RuntimeErrors, yes_clears_the_error_and_goes_on) {
    frame_private.program_path = "/opt/korel/korel-editor";
    error(62);
    error_set_line(17, 0, nullptr);
    host.answer_boxes_with(1);
    fix_error();
    EXPECT_EQ(host.boxes().size(), 1u);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(frame.close_program.load(), 0);
    // The next error is reported again.
    error(9);
    // Had 62 still been pending, 9 would have been dropped.
    EXPECT_EQ(frame.new_error, 9);
}

TEST_F(RuntimeErrors, shows_the_line_and_name_of_an_included_file) {
    frame_private.program_path = "korel";
    error(9);
    // The arguments are the main module's line, the included file's line and its name. The box
    // shows the second, 12, while func__errorline() still gives 44.
    error_set_line(44, 12, "tiles.bi");
    fix_error();
    EXPECT_EQ(last_box().message, "Line: 12 (in tiles.bi)\nSubscript out of range\nContinue?");
    EXPECT_EQ(func__errorline(), 44u);
    EXPECT_EQ(func__inclerrorline(), 12u);
    EXPECT_EQ(func__inclerrorfile(), "tiles.bi");
}

// No, and a box closed without a choice, park the program thread for the shutdown. The body runs
// on a thread of a child process, which reports what it saw through its exit code.
TEST_F(RuntimeErrors, no_requests_the_close_and_parks_the_program_thread) {
    // In this style the child runs the test binary anew up to the death statement, rather than
    // going on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            host.answer_boxes_with(0);
            error(53);
            error_set_line(44, 0, nullptr);
            std::thread program([] { fix_error(); });
            program.detach();
            for (int waited_ms = 0; waited_ms < 5000; waited_ms += 10) {
                // Both signs are needed: the close has been requested, and bit 0 of exit_ok shows
                // that the program thread acknowledged it.
                if (frame.close_program.load() == 1 && (frame_private.exit_ok.load() & 1) != 0) {
                    // Exit code 7 means one box and 53 still pending, 2 means the thread parked in
                    // another state, and 3 below means 5 seconds passed. _Exit runs no destructors
                    // or exit handlers while the detached thread still exists.
                    std::_Exit(host.boxes().size() == 1 && frame.new_error == 53 ? 7 : 2);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::_Exit(3);
        },
        ExitedWithCode(7), "");
}

TEST_F(RuntimeErrors, critical_codes_show_their_box_and_end_with_exit_code_1) {
    struct critical {
        int32_t code;
        const char* box;
    };
    // From 502 to 518 the title carries the code less 500, so 510 shows #10; 257 shows #1.
    const critical cases[] = {
        {11, "[Critical Error|Division by zero|ok]"},
        {256, "[Critical Error|Out of stack space|ok]"},
        {257, "[Critical Error #1|Out of memory|ok]"},
        {259, "[Critical Error|Cannot find dynamic library file|ok]"},
        {260, "[Critical Error|Sub/Function does not exist in dynamic library|ok]"},
        {261, "[Critical Error|Sub/Function does not exist in dynamic library|ok]"},
        {270, "[Critical Error|_GL command called outside of SUB _GL's scope|ok]"},
        {271, "[Critical Error|END/SYSTEM called within SUB _GL's scope|ok]"},
        {502, "[Critical Error #2|Out of memory|ok]"},
        {510, "[Critical Error #10|Out of memory|ok]"},
        {518, "[Critical Error #18|Out of memory|ok]"},
    };
    for (const critical& c : cases) {
        EXPECT_EXIT(
            {
                host.print_boxes(true);
                error(c.code);
            },
            ExitedWithCode(1), HasSubstr(c.box))
            << "code " << c.code;
    }
    // Neighbours of the numbered range are ordinary errors.
    for (const int32_t code : {501, 519}) {
        // Resetting lets 519 be recorded after 501, which would otherwise still be pending.
        runtime_init();
        error(code);
        EXPECT_EQ(frame.new_error, code);
    }
}

TEST_F(RuntimeErrors, a_critical_error_ends_the_process_even_with_an_error_pending) {
    error(53);
    EXPECT_EXIT(
        {
            host.print_boxes(true);
            error(257);
        },
        ExitedWithCode(1), HasSubstr("[Critical Error #1|Out of memory|ok]"));
}

TEST_F(RuntimeErrors, errors_300_to_315_end_the_process_after_an_ok_box) {
    for (const int32_t code : {300, 315}) {
        runtime_init();
        frame_private.program_path = "/home/user/korel/korel-editor";
        // Unlike 257, these codes return from error() and end the process only in fix_error(), so
        // the error can be prepared here in the parent.
        error(code);
        error_set_line(7, 0, nullptr);
        const std::string expected = "[Critical Error #" + std::to_string(code) +
                                     " - korel-editor|Line: 7 (in main module)\n" + name_of(code) +
                                     "|ok]";
        EXPECT_EXIT(
            {
                host.print_boxes(true);
                fix_error();
            },
            ExitedWithCode(1), HasSubstr(expected))
            << "code " << code;
    }
}

// With no box to show, the text goes to standard error; a full pipe there, which nobody reads,
// drops it instead of holding the program, and the answer is still Yes.
TEST(MessageBoxFallback, a_full_standard_error_pipe_drops_the_text_and_never_waits) {
    int ends[2] = {-1, -1};
    // The non-blocking mode lets the filling loop end: once the pipe is full, write() returns -1
    // instead of waiting.
    ASSERT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    const std::string block(4096, 'x');
    while (write(ends[1], block.data(), block.size()) > 0) {
    }
    // The child inherits the read end too, so its write meets a full pipe, not a broken one.
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[1], STDERR_FILENO);
        const int flags = fcntl(STDERR_FILENO, F_GETFL);
        // The flag belongs to the open pipe end that both descriptors share, so it has to be
        // cleared after the parent's filling is done.
        fcntl(STDERR_FILENO, F_SETFL, flags & ~O_NONBLOCK);  // a writer that would wait
        static null_host no_window;
        host_install(no_window);
        // _exit leaves out the exit handlers and stdio buffers copied from the test process.
        _exit(gui_alert("a message that does not fit", "Title", "yesno") == 1 ? 0 : 3);
    }
    int status = -1;
    const bool ended = [&] {
        // Polls for up to 500 times 10 ms, 5 seconds, so a child stuck in its write cannot hang
        // the test.
        for (int32_t i = 0; i < 500; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The second waitpid collects the killed child, and its status then reports a signal, not
        // an exit.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
    }();
    close(ends[0]);
    close(ends[1]);
    EXPECT_TRUE(ended) << "the box's text waited for room in the pipe";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(RuntimeErrors, an_integer_division_that_would_fault_shows_the_division_box_before_dividing) {
    struct division {
        int32_t dividend;
        int32_t divisor;
    };
    // INT32_MIN divided by -1 would be 2147483648, one more than int32_t can hold.
    const division faulting[] = {{7, 0}, {0, 0}, {INT32_MIN, -1}};
    for (const division& d : faulting) {
        EXPECT_EXIT(
            {
                host.print_boxes(true);
                integer_divide(d.dividend, d.divisor);
            },
            ExitedWithCode(1), HasSubstr("[Critical Error|Division by zero|ok]"))
            << d.dividend << " \\ " << d.divisor;
        // The remainder needs the same guard: INT32_MIN MOD -1 is 0 on paper, but the quotient
        // does not fit.
        EXPECT_EXIT(
            {
                host.print_boxes(true);
                integer_remainder(d.dividend, d.divisor);
            },
            ExitedWithCode(1), HasSubstr("[Critical Error|Division by zero|ok]"))
            << d.dividend << " MOD " << d.divisor;
    }
    // Every other division is the processor's, truncating toward zero; unsigned -1 is no fault.
    EXPECT_EQ(integer_divide(-7, 2), -3);
    // The remainder takes the dividend's sign: -3 times 2 plus -1 gives -7.
    EXPECT_EQ(integer_remainder(-7, 2), -1);
    EXPECT_EQ(integer_divide(INT32_MIN, 1), INT32_MIN);
    // These are the bits of INT32_MIN and -1, but unsigned the divisor is the larger number, so
    // the quotient is 0.
    EXPECT_EQ(integer_divide(uint32_t{0x80000000}, uint32_t{0xFFFFFFFF}), 0u);
    EXPECT_FALSE(error_pending());
}
