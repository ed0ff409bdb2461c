// The host installed for the run, the null host's answers, and `gui_alert`, which asks the host
// for its box.
#include "runtime/base/host.h"

#include <atomic>
#include <cerrno>

#include <unistd.h>

#include "runtime/base/error.h"
#include "runtime/base/platform.h"

namespace {

null_host no_window;
std::atomic<runtime_host*> installed{&no_window};

}  // namespace

void runtime_host::set_title(const std::string&) {}

void runtime_host::frame_published() {}

void runtime_host::exit_program(int32_t) {}

int32_t runtime_host::message_box(const char* message, const char* title, const char*) {
    // Nothing may hold the program up here, not even a full standard error pipe.
    const std::string text = std::string(title) + "\n" + message + "\n";
    platform_write_error_output(text.data(), text.size());
    return 1;
}

std::optional<host_lock_states> runtime_host::lock_states() {
    return std::nullopt;
}

host_held_keys runtime_host::held_keys() {
    return {};
}

host_window_values runtime_host::window_values() {
    return {};
}

bool runtime_host::takes_beat_frames() {
    return true;
}

int runtime_host::make_durable(int fd, bool contents_only) {
    return (contents_only ? ::fdatasync(fd) : ::fsync(fd)) == 0 ? 0 : errno;
}

void host_install(runtime_host& host) {
    installed.store(&host);
}

runtime_host& host_in_use() {
    return *installed.load(std::memory_order_acquire);
}

int32_t gui_alert(const char* message, const char* title, const char* buttons) {
    return host_in_use().message_box(message != nullptr ? message : "",
                                     title != nullptr ? title : "",
                                     buttons != nullptr ? buttons : "ok");
}
