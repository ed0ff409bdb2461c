// The window backend: the one window with its event loop, the presenter, the key callbacks, the
// hooks on the window's connection, the lock-key queries and the message box. Programs that show
// a window start through it; nothing below it includes it.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/frame/frame.h"

// The process entry with the window: the frame's start-up with this backend as its host, then
// the window event loop; the program thread runs `body`. Returns only when the window cannot be
// created.
int window_main(int argc, char** argv, program_body body);

// The window's buffer swaps since start-up, counted by the presenter so that tests can see from
// outside what the window drew.
extern std::atomic<uint64_t> window_presents;
// Of those, the presents that redrew and showed only the band of rows a frame changed in.
extern std::atomic<uint64_t> window_band_presents;
// The frames that waited for the ceiling of `max_fps` presents a second before they were shown.
extern std::atomic<uint64_t> window_held_presents;
// The times the window thread read the cached window values (position, border, title bar) from
// the window system: once at the start and after each move, resize or new frame.
extern std::atomic<uint64_t> window_cache_refreshes;
