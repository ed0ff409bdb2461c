// The program frame run headless: statement events with their line numbers, the error box's No
// through the shutdown handshake, close requests, the pause, and RETURN without a call.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/stub_host.h"
#include "tests/support/wait_for.h"

namespace {

using namespace std::chrono_literals;

// The host of every run: boxes recorded and answered, the exit code and titles kept.
stub_host host;

// A fresh runtime and a host that answers boxes without a dialog.
class HeadlessFrame : public RuntimeTest {
   protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        host.clear();
        host.answer_boxes_with(1);
        frame_private.program_path = "/games/KOREL.EXE";
        // A user who answers END's prompt with a key once it waits for one.
        answering_ = true;
        end_prompt_answerer_ = std::thread([this] {
            while (answering_.load()) {
                if (frame_private.end_prompt_waiting.load()) {
                    keydown_ascii('x');
                    keyup_ascii('x');
                    return;
                }
                std::this_thread::sleep_for(10ms);
            }
        });
    }
    void TearDown() override {
        answering_.store(false);
        end_prompt_answerer_.join();
    }

    static int run(program_body body) { return frame_run_headless(body, host); }

   private:
    std::atomic<bool> answering_{false};
    std::thread end_prompt_answerer_;
};

// Runs `action` on a thread of its own beside the headless run (which blocks the test thread).
class beside_the_run {
   public:
    template <typename Action>
    explicit beside_the_run(Action action) : thread_(action) {}
    ~beside_the_run() { thread_.join(); }

   private:
    std::thread thread_;
};

using test_support::wait_for;

// A body that waits the way a key wait does: short sleeps, a statement boundary after each.
void waiting_body() {
    const statement_frame f;
    for (;;) {
        std::this_thread::sleep_for(10ms);
        f.end(7);
    }
}

std::atomic<bool> body_went_on{false};
std::atomic<uint64_t> statements_run{0};

}  // namespace

TEST_F(HeadlessFrame, shows_each_pending_error_with_the_line_of_its_statement) {
    const int code = run([] {
        const statement_frame f;
        error(5);
        f.end(10);
        f.end(15);  // nothing pending: no box
        error(53);
        error(9);  // a second error in one statement is dropped
        f.end(20);
        error(61);
        f.end(30);
    });

    EXPECT_EQ(code, 0);
    EXPECT_EQ(host.box_messages(),
              (std::vector<std::string>{
                  "Line: 10 (in main module)\nIllegal function call\nContinue?",
                  "Line: 20 (in main module)\nFile not found\nContinue?",
                  "Line: 30 (in main module)\nDisk full\nContinue?",
              }));
    EXPECT_EQ(frame.new_error, 0);  // every Yes cleared its error
}

TEST_F(HeadlessFrame, no_in_the_error_box_ends_through_the_shutdown_with_exit_code_0) {
    host.answer_boxes_with(0);
    body_went_on = false;

    const int code = run([] {
        const statement_frame f;
        error(53);
        f.end(44);
        body_went_on = true;
        f.end(45);
    });

    EXPECT_EQ(code, 0);
    ASSERT_EQ(host.boxes().size(), 1u);
    EXPECT_EQ(host.boxes()[0].title, "Unhandled Error #53 - KOREL.EXE");
    EXPECT_FALSE(body_went_on);
    EXPECT_EQ(frame.close_program.load(), 1);
    EXPECT_EQ(frame.stop_program.load(), 1);
    EXPECT_EQ(frame_private.exit_ok.load(),
              3);  // both the program and the timer thread acknowledged
}

TEST_F(HeadlessFrame, close_request_while_the_body_waits_ends_it_within_two_main_loop_passes) {
    std::atomic<uint64_t> passes_at_request{0};
    const beside_the_run requester([&] {
        ASSERT_TRUE(wait_for([] { return frame_private.main_loop_passes.load() >= 3; }));
        passes_at_request = frame_private.main_loop_passes.load();
        frame_request_exit(1);
    });

    const int code = run(waiting_body);

    EXPECT_EQ(code, 0);
    EXPECT_LE(frame_private.main_loop_passes.load() - passes_at_request.load(), 2u);
    EXPECT_EQ(frame_private.exit_ok.load(), 3);
    EXPECT_TRUE(host.box_messages().empty());
}

TEST_F(HeadlessFrame, pause_holds_the_body_at_a_statement_boundary_until_released) {
    statements_run = 0;
    const beside_the_run controller([] {
        ASSERT_TRUE(wait_for([] { return statements_run.load() > 10; }));
        // The Pause key, as the window reports it; the next key press only resumes.
        const auto pause = [] {
            keydown_vk(100019);
            keyup_vk(100019);
        };
        pause();
        // Held: the body waits in the pause at its next statement's end.
        ASSERT_TRUE(wait_for([] { return frame.program_waiting_for_key.load(); }));
        const uint64_t held_at = statements_run.load();

        keydown_ascii('x');
        keyup_ascii('x');
        EXPECT_TRUE(wait_for([&] { return statements_run.load() > held_at + 5; }));

        // A close request still ends a paused program.
        pause();
        frame_request_exit(1);
    });

    const int code = run([] {
        const statement_frame f;
        for (;;) {
            statements_run.fetch_add(1);
            f.end(5);
            std::this_thread::sleep_for(1ms);
        }
    });

    EXPECT_EQ(code, 0);
    EXPECT_EQ(frame_private.exit_ok.load(), 3);
}

TEST_F(HeadlessFrame, return_without_a_call_raises_error_3_and_then_end_follows) {
    body_went_on = false;
    const int code = run([] {
        const statement_frame f;
        const int32_t resume = return_point_pop();
        f.end(60);
        if (resume < 0) {
            sub_end();
        }
        body_went_on = true;
    });

    EXPECT_EQ(code, 0);
    EXPECT_EQ(
        host.box_messages(),
        std::vector<std::string>{"Line: 60 (in main module)\nRETURN without GOSUB\nContinue?"});
    EXPECT_EQ(frame.close_program.load(), 1);  // END closed the program
    EXPECT_FALSE(body_went_on);
}

TEST_F(HeadlessFrame, a_body_that_runs_off_its_end_ends_like_end) {
    const int code = run([] {});

    EXPECT_EQ(code, 0);
    EXPECT_EQ(frame.close_program.load(), 1);
    EXPECT_EQ(frame_private.exit_ok.load(), 3);
}

TEST_F(HeadlessFrame, main_loop_answers_the_lock_and_idles_until_it_is_released) {
    statements_run = 0;
    const int code = run([] {
        const statement_frame f;
        frame_private.lock_mainloop.store(1);
        EXPECT_TRUE(wait_for([] { return frame_private.lock_mainloop.load() == 2; }));
        const uint64_t passes = frame_private.main_loop_passes.load();
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(frame_private.main_loop_passes.load(), passes);  // no pass while locked

        frame_private.lock_mainloop.store(0);
        EXPECT_TRUE(wait_for([&] { return frame_private.main_loop_passes.load() > passes; }));
        f.end(3);
    });

    EXPECT_EQ(code, 0);
}

TEST_F(HeadlessFrame, division_by_zero_in_the_body_is_critical_and_exits_with_code_1) {
    // The fixture's thread for END's prompt may be starting as the death test forks, holding a
    // lock of the allocator that the child would then wait on for good: the child starts afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run([] {
                    // Both volatile, so that the processor really divides.
                    volatile int32_t dividend = 7;
                    volatile int32_t zero = 0;
                    volatile int32_t quotient = dividend / zero;
                    (void)quotient;
                }),
                ::testing::ExitedWithCode(1), "");
}

TEST_F(HeadlessFrame,
       asks_the_host_it_was_given_for_the_title_the_frames_the_lock_keys_and_the_exit) {
    host.tell_lock_states(host_lock_states{true, false, false});
    const int code = run([] {
        const statement_frame f;
        sub__title("Korel");
        f.end(1);
        // The main loop follows the lock states the host tells, and publishes frames as it
        // converts the page.
        EXPECT_TRUE(wait_for([] { return keyheld(key_code_caps_lock) != 0; }));
        EXPECT_TRUE(wait_for([] { return host.frames_published() > 0; }));
        f.end(2);
    });
    host.tell_lock_states(std::nullopt);

    EXPECT_EQ(code, 0);
    EXPECT_EQ(host.titles(), std::vector<std::string>{"Korel"});
    EXPECT_EQ(host.exit_code(), std::optional<int32_t>(0));
}

TEST_F(HeadlessFrame, without_lock_states_from_the_host_the_keyboard_keeps_its_own) {
    const int code = run([] {
        const statement_frame f;
        keydown_vk(key_code_num_lock);  // as the window reported it
        const uint64_t passes = frame_private.main_loop_passes.load();
        EXPECT_TRUE(wait_for([&] { return frame_private.main_loop_passes.load() > passes + 4; }));
        EXPECT_EQ(keyheld(key_code_num_lock), 1);
        f.end(1);
    });
    EXPECT_EQ(code, 0);
}

namespace {

// A host that notes what the program thread said it waited for while its box was asked.
class box_state_host final : public runtime_host {
   public:
    int32_t message_box(const char*, const char*, const char*) override {
        waiting_for_key = frame.program_waiting_for_key.load();
        waiting_for_answer = frame.program_waiting_for_answer.load();
        return 1;
    }
    std::atomic<bool> waiting_for_key{true};
    std::atomic<bool> waiting_for_answer{false};
};

}  // namespace

// The keys typed while the error box is up wait in the buffer, so its wait is not a key wait:
// a test that waits for the program to have dealt with every key must not stop there.
TEST_F(HeadlessFrame, the_error_box_waits_for_its_answer_not_for_a_key) {
    box_state_host asked;
    const int code = frame_run_headless(
        [] {
            const statement_frame f;
            error(53);
            f.end(44);
        },
        asked);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(asked.waiting_for_key.load());
    EXPECT_TRUE(asked.waiting_for_answer.load());
}
