// What the run asks of the page and waits for: the box, shown as a dialog of the page while the
// page stays live, the write-back of the files to the browser's storage, and the title. A
// request sets its bit in a word of the shared memory and wakes whoever waits on it: the page's
// thread itself, waiting without blocking as it does for frames (a message to the page's thread
// could wait for good while every thread of ours waits), or the presenting thread of a page that
// cannot wait so.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>

#include <emscripten.h>
#include <emscripten/threading.h>

#include "runtime/web/web_internal.h"

namespace {

constexpr uint32_t request_box = 1;
constexpr uint32_t request_store = 2;
constexpr uint32_t request_title = 4;

std::atomic<uint32_t> requests{0};

// What a request carries, kept until the page's thread has taken it.
std::mutex carried;
std::string box_message;
std::string box_title;
std::string box_buttons;
std::string title;

std::mutex box_shown;  // one box at a time
wake_signal box_answered;
std::atomic<int32_t> box_answer{0};

std::mutex storing;  // one write-back at a time: the storage takes no two at once
wake_signal stored;
std::atomic<int32_t> store_failed{0};

void ask_page(uint32_t request) {
    requests.fetch_or(request);
    emscripten_futex_wake(&requests, 1);
    web_present_wake.signal();
}

}  // namespace

int32_t web_message_box(const char* message, const char* title_text, const char* buttons) {
    const std::lock_guard lock(box_shown);
    box_answered.take();
    {
        const std::lock_guard keep(carried);
        box_message = message;
        box_title = title_text;
        box_buttons = buttons;
    }
    ask_page(request_box);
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
    ask_page(request_store);
    stored.wait();
    return store_failed.load() != 0 ? EIO : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE void korel_web_stored(int32_t failed) {
    store_failed.store(failed);
    stored.signal();
}

void web_set_title(const std::string& text) {
    {
        const std::lock_guard keep(carried);
        title = text;
    }
    ask_page(request_title);
}

// The word the page waits on for requests.
extern "C" EMSCRIPTEN_KEEPALIVE uintptr_t korel_web_request_word() {
    return reinterpret_cast<uintptr_t>(&requests);
}

// On the page's thread: does what was asked.
extern "C" EMSCRIPTEN_KEEPALIVE void korel_web_take_requests() {
    const uint32_t asked = requests.exchange(0);
    const std::lock_guard keep(carried);
    if ((asked & request_title) != 0) {
        EM_ASM({ document.title = UTF8ToString($0); }, title.c_str());
    }
    if ((asked & request_box) != 0) {
        EM_ASM({ Module.korelBox(UTF8ToString($0), UTF8ToString($1), UTF8ToString($2)); },
               box_message.c_str(), box_title.c_str(), box_buttons.c_str());
    }
    if ((asked & request_store) != 0) {
        EM_ASM({ Module.korelStore(); });
    }
}
