// The frame's private pieces shared by start-up, the headless runner and the thread bodies.
#pragma once

#include <cstdint>

#include "runtime/frame/frame.h"

// The program thread's body: the floating-point set-up and the arithmetic-fault handler, then
// `body`; a body that runs off its end ends like END.
[[noreturn]] void run_program_body(program_body body);

// The program thread, parked in `end` once the shutdown has begun: tells a headless runner that
// waits for it, and never wakes again.
[[noreturn]] void park_program_thread();

// Writes the BIOS tick count at 0040:006C from the clock: each main-loop pass, and the program
// thread as a key wait ends.
void update_bios_tick_count();

// Closes every open file: END and the shutdown both do.
void close_all_files();
