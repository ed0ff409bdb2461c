// The main loop while the program waits for a key: it sleeps through the beats that would show
// nothing new, yet the blink keeps its period, a key takes the loop out of its sleep at once, and
// the BIOS tick count is current as the wait ends.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/display.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/wait_for.h"

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

using KeyWaitBeats = RuntimeTest;

using test_support::wait_for;

uint64_t frames_published() {
    return presentation.last_published_order.load();
}

void press(uint32_t key) {
    keydown_ascii(key);
    keyup_ascii(key);
}

// The text screen with the cursor shown, so that every change of the blink phase is a new frame.
void show_blinking_cursor() {
    img_struct& page = *screen.write_page;
    page.cursor_x = 2;
    page.cursor_y = 1;
    page.cursor_show = 1;
}

// Waits for one key in INPUT$, as the editor's command loop does.
void input_one_key() {
    vxs* key = func_input(1, 0, 0);
    vxs_free(key);
}

// Runs the program a while without waiting for a key, a statement boundary every 10 ms.
void run_without_waiting(const statement_frame& f, std::chrono::milliseconds how_long) {
    for (const auto until = steady::now() + how_long; steady::now() < until;) {
        std::this_thread::sleep_for(10ms);
        f.end(2);
    }
}

// Changes the page a few times, each shown by a beat, so that every frame slot has held a frame
// before anything is measured: a slot's first frame is drawn whole, which under the thread
// sanitizer takes longer than a blink.
void fill_every_frame_slot(const statement_frame& f) {
    for (int32_t i = 0; i <= display_frame_slots; ++i) {
        screen.write_page->data[2] ^= 0x0F;
        run_without_waiting(f, 100ms);
    }
}

// The tick count as 0040:006C should hold it now: 18.2 a second since local midnight.
uint32_t ticks_now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t whole = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&whole, &local);
    const auto ms = (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        now - std::chrono::system_clock::from_time_t(whole))
                        .count();
    return static_cast<uint32_t>(static_cast<double>(ms) * 0.0182);
}

// Read as the program reads it, while the main loop may be writing it.
uint32_t ticks_in_memory() {
    uint32_t ticks = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        ticks |= uint32_t{std::atomic_ref<uint8_t>(memory.cmem[0x46C + i]).load()} << (8 * i);
    }
    return ticks;
}

// The times the threads of this process have gone to sleep of their own accord, all together:
// each such sleep ends with a wake-up.
uint64_t voluntary_sleeps_of_the_process() {
    uint64_t total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                total += std::stoull(line.substr(line.find(':') + 1));
            }
        }
    }
    return total;
}

// The program's waits for a key, each ended by the key given.
struct key_wait_case {
    const char* name;
    void (*wait)(const statement_frame& f);
    uint32_t key;
};

float input_target_value = 0.0f;

const key_wait_case key_waits[] = {
    {"INPUT$", [](const statement_frame&) { input_one_key(); }, 'x'},
    {"INPUT on a text page, its cursor blinking",
     [](const statement_frame&) { input_statement(vxs_new_txt(""), 0, {&input_target_value}); },
     13},
    {"the pause",
     [](const statement_frame& f) {
         keydown_vk(100019);  // the Pause key, as the window reports it
         keyup_vk(100019);
         f.end(3);
     },
     'x'},
    {"END's prompt", [](const statement_frame&) { sub_end(); }, 'x'},
};

}  // namespace

// A program waiting for a key wakes for nothing but the key (or the stop); the main loop wakes
// only for the turns of the blink phase that show (here the INPUT cursor's alone), yet counts
// every beat, so the blink keeps its period once the wait ends.
TEST_F(KeyWaitBeats, a_waiting_program_wakes_nothing_but_for_what_its_page_shows) {
    for (const key_wait_case& c : key_waits) {
        SCOPED_TRACE(c.name);
        runtime_init();  // each case on a fresh runtime, as each test starts
        static const key_wait_case* current = nullptr;
        current = &c;
        static std::atomic<bool> wait_over{false};
        wait_over = false;
        struct sample {
            steady::time_point at;
            uint64_t passes, beats;
        };
        sample began{}, key_at{};
        uint64_t sleeps = 0;
        std::thread player([&] {
            ASSERT_TRUE(wait_for([] { return frame.program_waiting_for_key.load(); }));
            began = {steady::now(), frame_private.main_loop_passes.load(),
                     display_requests.frame.load()};
            // Past the frame shown as the wait began.
            std::this_thread::sleep_for(100ms);
            const uint64_t sleeps_before = voluntary_sleeps_of_the_process();
            std::this_thread::sleep_for(1s);
            sleeps = voluntary_sleeps_of_the_process() - sleeps_before;
            key_at = {steady::now(), frame_private.main_loop_passes.load(),
                      display_requests.frame.load()};
            press(c.key);
            // END's prompt does not return: its key ends the program.
            ASSERT_TRUE(
                wait_for([] { return wait_over.load() || frame.stop_program.load() != 0; }));
        });
        const int code = frame_run_headless(
            [] {
                const statement_frame f;
                fill_every_frame_slot(f);
                current->wait(f);
                wait_over = true;
                frame_request_exit(1);
                run_without_waiting(f, 10s);
            },
            no_window);
        player.join();
        EXPECT_EQ(code, 0);

        // The player's own sleep is one; a main loop that wakes for the cursor's blink four
        // times a second, and a sanitizer's thread, take most of the rest. A key wait that
        // polled every 10 ms would count a hundred.
        EXPECT_LE(sleeps, 20u);
        const bool blinks = c.key == 13;
        EXPECT_LE(key_at.passes - began.passes, blinks ? 12u : 1u);
        // The beats slept through are counted as the wait ends (at the latest), at the one every
        // 32 ms that a running program sees.
        const uint64_t beats = display_requests.frame.load() - began.beats;
        const double ms_per_beat =
            std::chrono::duration<double, std::milli>(key_at.at - began.at).count() /
            static_cast<double>(beats);
        EXPECT_GT(ms_per_beat, 24.0);
        EXPECT_LT(ms_per_beat, 40.0);
    }
}

TEST_F(KeyWaitBeats, a_program_waiting_for_a_key_keeps_its_blink_while_the_main_loop_sleeps) {
    struct sample {
        steady::time_point at;
        uint64_t passes, beats, frames;
    };
    // Taken just after a turn of the blink phase has been shown, when the counts are current.
    const auto at_next_turn = [](sample& s) {
        const uint64_t frames = frames_published();
        ASSERT_TRUE(wait_for([&] { return frames_published() > frames; }));
        std::this_thread::sleep_for(3ms);
        s = {steady::now(), frame_private.main_loop_passes.load(), display_requests.frame.load(),
             frames_published()};
    };
    sample start{}, end{};
    std::thread player([&] {
        ASSERT_TRUE(wait_for([] { return frame.program_waiting_for_key.load(); }));
        std::this_thread::sleep_for(100ms);  // past the frame shown as the wait began
        at_next_turn(start);
        std::this_thread::sleep_for(1s);
        at_next_turn(end);
        press('x');
    });
    const int code = frame_run_headless(
        [] {
            const statement_frame f;
            show_blinking_cursor();
            fill_every_frame_slot(f);
            input_one_key();
            frame_request_exit(1);
            run_without_waiting(f, 10s);
        },
        no_window);
    player.join();

    EXPECT_EQ(code, 0);
    // Every frame is a turn of the phase, 8 beats after the one before; the beats slept through
    // are counted, at the one every 32 ms that a running program sees.
    const uint64_t frames = end.frames - start.frames;
    const uint64_t beats = end.beats - start.beats;
    EXPECT_EQ(beats, frames * 8);
    const double ms_per_beat =
        std::chrono::duration<double, std::milli>(end.at - start.at).count() /
        static_cast<double>(beats);
    EXPECT_GT(ms_per_beat, 24.0);
    EXPECT_LT(ms_per_beat, 40.0);
    // The main loop wakes for each turn and works its one pass, where a running program's main
    // loop works two passes a beat.
    EXPECT_LE(end.passes - start.passes, frames * 2);
}

// A paused program's window keeps the image the pause began with, so the cursor's blink has
// nothing to show: the main loop converts nothing and works no pass until the key that resumes,
// and the blink comes back with it.
TEST_F(KeyWaitBeats, a_paused_program_publishes_no_frame_until_the_key_that_resumes) {
    static std::atomic<bool> resumed{false};
    resumed = false;
    uint64_t frames_paused = 0, passes_paused = 0;
    bool blink_after = false;
    std::thread player([&] {
        ASSERT_TRUE(wait_for([] { return frame.program_waiting_for_key.load(); }));
        std::this_thread::sleep_for(100ms);  // past the frame converted as the pause began
        const uint64_t frames = frames_published();
        const uint64_t passes = frame_private.main_loop_passes.load();
        std::this_thread::sleep_for(1s);  // four turns of the blink phase
        frames_paused = frames_published() - frames;
        passes_paused = frame_private.main_loop_passes.load() - passes;
        press('x');
        ASSERT_TRUE(wait_for([] { return resumed.load(); }));
        const uint64_t resumed_at = frames_published();
        blink_after = wait_for([&] { return frames_published() > resumed_at; });
        press('y');
    });
    const int code = frame_run_headless(
        [] {
            const statement_frame f;
            show_blinking_cursor();
            fill_every_frame_slot(f);
            keydown_vk(100019);  // the Pause key, as the window reports it
            keyup_vk(100019);
            f.end(3);
            resumed = true;
            input_one_key();
            frame_request_exit(1);
            run_without_waiting(f, 10s);
        },
        no_window);
    player.join();

    EXPECT_EQ(code, 0);
    EXPECT_EQ(frames_paused, 0u);
    EXPECT_LE(passes_paused, 1u);
    EXPECT_TRUE(blink_after);
}

// The key ends the main loop's sleep: what the program draws then, without waiting, is shown at
// the next beat, not at the next turn of the blink phase. The key is given just after a turn, so
// that a main loop left asleep would show the drawing only some 230 ms later.
TEST_F(KeyWaitBeats, a_key_takes_the_main_loop_out_of_its_sleep_at_once) {
    constexpr int32_t rounds = 3;
    std::chrono::milliseconds slowest{0};
    std::thread player([&] {
        for (int32_t round = 0; round < rounds; ++round) {
            ASSERT_TRUE(wait_for([] { return frame.program_waiting_for_key.load(); }));
            const uint64_t blink = frames_published();
            ASSERT_TRUE(wait_for([&] { return frames_published() > blink; }));
            std::this_thread::sleep_for(20ms);
            const uint64_t before_key = frames_published();
            const auto key_at = steady::now();
            press('x');
            ASSERT_TRUE(wait_for([&] { return frames_published() > before_key; }));
            slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            steady::now() - key_at));
        }
    });
    const int code = frame_run_headless(
        [] {
            const statement_frame f;
            show_blinking_cursor();
            fill_every_frame_slot(f);
            for (int32_t round = 0; round < rounds; ++round) {
                input_one_key();
                std::this_thread::sleep_for(10ms);
                screen.write_page->data[0] ^= 0x0F;  // one byte: no conversion catches it half made
                run_without_waiting(f, 300ms);
            }
            frame_request_exit(1);
            run_without_waiting(f, 10s);
        },
        no_window);
    player.join();

    EXPECT_EQ(code, 0);
    // 10 ms to the drawing and at most 32 ms to the next beat; a blink turn is 256 ms away.
    EXPECT_LT(slowest.count(), 128);
}

// The main loop keeps the tick count and may have slept through the wait: the program reading it
// at once after the key still finds it current.
TEST_F(KeyWaitBeats, the_tick_count_is_current_as_a_key_wait_ends) {
    static std::atomic<int64_t> worst_lag{0};
    static std::atomic<int32_t> keys_taken{0};
    worst_lag = 0;
    keys_taken = 0;
    std::thread player([] {
        int32_t given = 0;
        for (const auto delay : {70ms, 130ms, 190ms, 250ms, 310ms}) {
            ASSERT_TRUE(wait_for([] { return frame.program_waiting_for_key.load(); }));
            std::this_thread::sleep_for(delay);
            press('x');
            ++given;
            ASSERT_TRUE(wait_for([&] { return keys_taken.load() == given; }));
        }
    });
    const int code = frame_run_headless(
        [] {
            const statement_frame f;
            f.end(1);
            for (int32_t round = 0; round < 5; ++round) {
                input_one_key();
                const int64_t lag = static_cast<int64_t>(ticks_now()) - ticks_in_memory();
                worst_lag = std::max(worst_lag.load(), lag);
                keys_taken.fetch_add(1);
                f.end(2);
            }
            frame_request_exit(1);
            run_without_waiting(f, 10s);
        },
        no_window);
    player.join();

    EXPECT_EQ(code, 0);
    EXPECT_EQ(keys_taken.load(), 5);
    EXPECT_LE(worst_lag.load(), 1);
}
