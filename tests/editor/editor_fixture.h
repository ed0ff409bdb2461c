// What the editor's tests share: a fresh runtime whose error boxes are recorded and answered
// with Yes (continue) instead of being shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/runtime_fixture.h"
#include "tests/support/stub_host.h"

namespace editor_test {

// The host of every editor test: boxes are recorded and answered Yes. `boxes.taken()` gives
// their texts so far ("Line: 42 (in main module)\nFile not found\nContinue?").
struct box_log {
    stub_host host;

    std::vector<std::string> taken() const { return host.box_messages(); }
};

inline box_log boxes;

// The error box text for error `name` at `line` of the program body.
inline std::string box_text(uint32_t line, const std::string& name) {
    return "Line: " + std::to_string(line) + " (in main module)\n" + name + "\nContinue?";
}

class EditorTest : public RuntimeTest {
   protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        boxes.host.clear();
        boxes.host.hold_beat(false);
        host_install(boxes.host);
    }
};

}  // namespace editor_test
