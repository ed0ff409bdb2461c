// What the run asks of the page and waits for: the box, shown as a dialog of the page while the
// page stays live, and the write-back of the files to the browser's storage.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include <emscripten.h>

#include "runtime/web/web_internal.h"

namespace {

std::mutex box_shown;  // one box at a time
wake_signal box_answered;
std::atomic<int32_t> box_answer{0};

std::mutex storing;  // one write-back at a time: the storage takes no two at once
wake_signal stored;
std::atomic<int32_t> store_failed{0};

}  // namespace

int32_t web_message_box(const char* message, const char* title, const char* buttons) {
    const std::lock_guard lock(box_shown);
    box_answered.take();
    MAIN_THREAD_EM_ASM({ Module.korelBox(UTF8ToString($0), UTF8ToString($1), UTF8ToString($2)); },
                       message, title, buttons);
    box_answered.wait();
    return box_answer.load();
}

extern "C" EMSCRIPTEN_KEEPALIVE void korel_web_box_answer(int32_t answer) {
    box_answer.store(answer);
    box_answered.signal();
}

int web_store_files() {
    const std::lock_guard lock(storing);
    stored.take();
    MAIN_THREAD_ASYNC_EM_ASM({ Module.korelStore(); });
    stored.wait();
    return store_failed.load() != 0 ? EIO : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE void korel_web_stored(int32_t failed) {
    store_failed.store(failed);
    stored.signal();
}
