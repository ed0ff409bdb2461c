// The stub host's records and answers.
#include "tests/support/stub_host.h"

#include <cstdio>

void stub_host::tell_lock_states(std::optional<host_lock_states> states) {
    const std::lock_guard lock(mutex_);
    lock_states_ = states;
}

// Returns a copy made under the lock, so the caller can walk it while the runtime records further
// boxes.
std::vector<stub_host::box> stub_host::boxes() const {
    const std::lock_guard lock(mutex_);
    return boxes_;
}

std::vector<std::string> stub_host::box_messages() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> messages;
    for (const box& b : boxes_) {
        messages.push_back(b.message);
    }
    return messages;
}

std::vector<std::string> stub_host::titles() const {
    const std::lock_guard lock(mutex_);
    return titles_;
}

std::optional<int32_t> stub_host::exit_code() const {
    const std::lock_guard lock(mutex_);
    return exit_code_;
}

void stub_host::clear() {
    const std::lock_guard lock(mutex_);
    boxes_.clear();
    titles_.clear();
    exit_code_.reset();
    // The frame counter is atomic and grows without the mutex, so a frame published during the
    // call may be counted before or after the reset.
    frames_published_.store(0);
}

void stub_host::set_title(const std::string& text) {
    const std::lock_guard lock(mutex_);
    titles_.push_back(text);
}

void stub_host::exit_program(int32_t code) {
    const std::lock_guard lock(mutex_);
    // Only the code is noted and the call returns, so a test goes on running; a later call
    // replaces the earlier code.
    exit_code_ = code;
}

int32_t stub_host::message_box(const char* message, const char* title, const char* buttons) {
    if (print_boxes_.load()) {
        std::fprintf(stderr, "[%s|%s|%s]\n", title, message, buttons);
    }
    const std::lock_guard lock(mutex_);
    // The texts are copied into strings, so the caller's buffers need not last, but none of the
    // three pointers may be null.
    boxes_.push_back({message, title, buttons});
    return box_answer_.load();
}

std::optional<host_lock_states> stub_host::lock_states() {
    const std::lock_guard lock(mutex_);
    return lock_states_;
}
