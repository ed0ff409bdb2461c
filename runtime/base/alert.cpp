// `gui_alert`: the box the window backend installed, or the test seam's handler in its place, or
// standard error when there is neither.
#include <atomic>
#include <cstdio>

#include "runtime/base/error.h"
#include "runtime/base/message_box.h"
#include "runtime/base/platform.h"

namespace {

std::atomic<message_box_handler> test_handler{nullptr};
std::atomic<message_box_handler> installed_box{nullptr};

}  // namespace

message_box_handler message_box_set_test_handler(message_box_handler handler) {
    return test_handler.exchange(handler);
}

void message_box_install(message_box_handler show) {
    installed_box.store(show);
}

int32_t gui_alert(const char* message, const char* title, const char* buttons) {
    message = message != nullptr ? message : "";
    title = title != nullptr ? title : "";
    buttons = buttons != nullptr ? buttons : "ok";
    if (const message_box_handler handler = test_handler.load(); handler != nullptr) {
        return handler(message, title, buttons);
    }
    if (const message_box_handler show = installed_box.load(); show != nullptr) {
        return show(message, title, buttons);
    }
    // Nothing may hold the program up here, not even a full standard error pipe.
    const std::string text = std::string(title) + "\n" + message + "\n";
    platform_write_error_output(text.data(), text.size());
    return 1;
}
