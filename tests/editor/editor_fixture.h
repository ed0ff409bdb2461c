// What the editor's tests share: a fresh runtime whose error boxes are recorded and answered
// with Yes (continue) instead of being shown.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/base/message_box.h"
#include "tests/support/runtime_fixture.h"

namespace editor_test {

// The texts of the boxes shown so far ("Line: 42 (in main module)\nFile not found\nContinue?").
struct box_log {
    std::mutex mutex;
    std::vector<std::string> messages;

    std::vector<std::string> taken() {
        const std::lock_guard lock(mutex);
        return messages;
    }
};

inline box_log boxes;

inline int32_t record_box(const char* message, const char*, const char*) {
    const std::lock_guard lock(boxes.mutex);
    boxes.messages.emplace_back(message);
    return 1;
}

// The error box text for error `name` at `line` of the program body.
inline std::string box_text(uint32_t line, const std::string& name) {
    return "Line: " + std::to_string(line) + " (in main module)\n" + name + "\nContinue?";
}

class EditorTest : public RuntimeTest {
   protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        {
            const std::lock_guard lock(boxes.mutex);
            boxes.messages.clear();
        }
        previous_handler_ = message_box_set_test_handler(record_box);
    }
    void TearDown() override { message_box_set_test_handler(previous_handler_); }

   private:
    message_box_handler previous_handler_ = nullptr;
};

}  // namespace editor_test
