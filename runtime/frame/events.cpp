// The statement event check, END and the parking of the program thread, and the program's small
// requests to the frame (closing blocked, full screen, the window title).
#include <thread>

#include "runtime/base/wake_signal.h"
#include "runtime/frame/frame.h"
#include "runtime/frame/threads.h"
#include "runtime/input/input.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"

namespace {

// Reads INKEY$ once: whether a key was waiting.
bool inkey_pending() {
    vxs* key = vxs_inkey();
    const bool pending = key->length != 0;
    vxs_free(key);
    return pending;
}

}  // namespace

void close_all_files() {
    gfs_close_all_files();
}

void evnt(uint32_t line, uint32_t included_line, const char* included_file) {
    frame.vxevent.store(0);
    // A pause holds the program body here, at a statement boundary; the shutdown parks it. The
    // pause is a wait for a key: it ends with the key that resumes, or with the stop, each of
    // which wakes this thread; meanwhile the main loop sleeps through the beats.
    if (frame.suspend_program.load() != 0 || frame.stop_program.load() != 0) {
        key_wait_mark paused;
        while (frame.suspend_program.load() != 0 || frame.stop_program.load() != 0) {
            if (frame.stop_program.load() != 0) {
                paused.end();
                end();
            }
            if (!paused.begun()) {
                paused.begin();
            }
            program_wake.wait();
        }
    }
    if (error_pending()) {
        error_set_line(line, included_line, included_file);
        fix_error();  // returns only when the user chose to go on
        return;
    }
    events();
}

void events() {
    // The program arms no key, timer or device traps, so there is nothing to dispatch.
}

void end() {
    frame_private.exit_ok.fetch_or(1);
    // The stop wakes this thread.
    while (frame.stop_program.load() == 0) {
        program_wake.wait();
    }
    // The process ends from the main-loop thread (or the headless runner returns); this thread
    // never leaves.
    park_program_thread();
}

void sub_end() {
    close_all_files();
    frame.exit_blocked.store(0);
    // The prompt goes on the last text row of the visible page.
    screen.write_page = screen.display_page;
    screen.write_page_index = screen.display_page_index;
    const img_struct& page = *screen.display_page;
    const int32_t last_row = page.text ? page.height : page.height / screen.fontheight[page.font];
    const uint32_t mark = strings.vxs_tmp_list_nexti;
    vxg_sub_view_print(last_row, last_row, 1);
    vxs_print(nothingstring, 1);
    vxs_print(vxs_new_txt("Press any key to continue"), 0);
    vxs_release_temps(mark, 0);
    // Keys typed before the prompt appeared do not dismiss it.
    while (inkey_pending()) {
        std::this_thread::yield();
    }
    frame.autodisplay.store(1);
    frame_private.end_prompt_waiting.store(true);
    // The prompt is shown at once; a key ends the wait as it arrives, and so does the stop.
    key_wait_mark waiting;
    waiting.begin();
    do {
        key_wait();
        if (frame.stop_program.load() != 0) {
            end();
        }
    } while (!inkey_pending());
    waiting.end();
    frame_private.end_prompt_waiting.store(false);
    frame.close_program.store(1);
    end();
}

int32_t stop_program_state() {
    return frame.stop_program.load();
}

int32_t func__exit() {
    frame.exit_blocked.store(1);
    return frame.exit_value.exchange(0);
}

void sub__fullscreen(int32_t method, int32_t passed) {
    // Methods 0 and 2 ask for stretched full screen, 3 for square pixels, 1 and 4 for windowed.
    static constexpr int32_t requested_setting[] = {1, 0, 1, 2, 0};
    if (error_pending()) {
        return;
    }
    if (method < 0 || method > 4) {
        error(illegal_function_call);
        return;
    }
    const int32_t request = requested_setting[method];
    display_requests.fullscreen_smooth.store(passed & 1);
    if (request != display_requests.full_screen.load()) {
        display_requests.full_screen_set.store(request);
    }
    display_requests.force_display_update.store(1);
}

void sub__title(const std::string& text) {
    if (error_pending()) {
        return;
    }
    frame_private.window_title = text;
    host_in_use().set_title(text);
}
