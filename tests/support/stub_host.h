// The host that tests, benchmarks and fuzz targets give the runtime in place of a window: it
// records what the runtime asked of it, answers every box with a chosen answer, and can hold the
// main loop's conversion beat back, so that every frame published then comes from a program
// starting to wait for a key.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/base/host.h"

class stub_host final : public runtime_host {
   public:
    struct box {
        std::string message;
        std::string title;
        std::string buttons;
    };

    // Every box gets `answer` (1: OK or Yes; 0: No).
    void answer_boxes_with(int32_t answer) { box_answer_.store(answer); }
    // In a child process that ends, boxes are seen on standard error as "[title|message|buttons]".
    void print_boxes(bool print) { print_boxes_.store(print); }
    // While held, the main loop's beat neither converts the page nor counts a frame.
    void hold_beat(bool held) { beat_held_.store(held); }
    // What the window system would say of the lock keys; nothing (the default) leaves them to
    // the keyboard.
    void tell_lock_states(std::optional<host_lock_states> states);

    std::vector<box> boxes() const;
    // The texts of the boxes so far, in order.
    std::vector<std::string> box_messages() const;
    std::vector<std::string> titles() const;
    std::optional<int32_t> exit_code() const;
    uint64_t frames_published() const { return frames_published_.load(); }
    // Forgets what was recorded (the answers and the held beat stay).
    void clear();

    void set_title(const std::string& text) override;
    void frame_published() override { frames_published_.fetch_add(1); }
    void exit_program(int32_t code) override;
    int32_t message_box(const char* message, const char* title, const char* buttons) override;
    std::optional<host_lock_states> lock_states() override;
    bool takes_beat_frames() override { return !beat_held_.load(); }

   private:
    mutable std::mutex mutex_;
    std::vector<box> boxes_;
    std::vector<std::string> titles_;
    std::optional<int32_t> exit_code_;
    std::optional<host_lock_states> lock_states_;
    std::atomic<int32_t> box_answer_{1};
    std::atomic<bool> print_boxes_{false};
    std::atomic<bool> beat_held_{false};
    std::atomic<uint64_t> frames_published_{0};
};
