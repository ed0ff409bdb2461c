// What the browser backend's files share (private to this folder).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/base/host.h"
#include "runtime/base/wake_signal.h"

// Given for every frame published and every full-screen request: the presenting thread then
// asks the page's thread to draw.
extern wake_signal web_present_wake;
// The lock states as the page's last key event told them (nothing before the first).
std::optional<host_lock_states> web_lock_states();

// The page's title (any thread).
void web_set_title(const std::string& text);
// Shows the box on the page and waits for the user's answer (any thread but the page's).
int32_t web_message_box(const char* message, const char* title, const char* buttons);
// Writes the browser's copy of the files back to its storage and waits until it is there: 0, or
// EIO when the storage refused.
int web_store_files();
// The last conversion as the page's last key arrived: the page is settled only once the program
// has converted its page after it.
extern std::atomic<uint64_t> web_converted_at_key;
// A frame was published (the converter's thread: no blocking, no allocation): wakes the page.
void web_frame_published();
// Runs on the presenting thread: posts a draw to the page's thread whenever a frame is new.
[[noreturn]] void web_present_loop();
