// The window backend: the one window with its event loop, the presenter, the key callbacks, the
// hooks on the window's connection, the lock-key queries and the message box. Programs that show
// a window start through it; nothing below it includes it.
#pragma once

#include "runtime/frame/frame.h"

// The process entry with the window: the frame's start-up with this backend as its host, then
// the window event loop; the program thread runs `body`. Returns only when the window cannot be
// created.
int window_main(int argc, char** argv, program_body body);
