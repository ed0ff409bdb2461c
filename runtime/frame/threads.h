// The frame's private pieces shared by start-up, the headless runner and the thread bodies.
#pragma once

#include <cstdint>

#include "runtime/frame/frame.h"

// The program thread's body: the floating-point set-up and the arithmetic-fault handler, then
// `body`; a body that runs off its end ends like END.
[[noreturn]] void run_program_body(program_body body);

// The window system the frame was started with (`frame_main`); empty for the headless frame and
// for tests that reset the runtime without starting it.
void frame_host_install(const frame_host& host);
const frame_host& frame_host_in_use();

// A headless run's program thread, parked in `end` once the shutdown has begun: tells the runner
// and never wakes again.
[[noreturn]] void headless_park_for_good();
// A headless run's `program_exit`: hands the code to the runner.
void headless_hand_back(int32_t code);

// Writes the BIOS tick count at 0040:006C from the clock: each main-loop pass, and the program
// thread as a key wait ends.
void update_bios_tick_count();

// Closes every open file: END and the shutdown both do.
void close_all_files();
