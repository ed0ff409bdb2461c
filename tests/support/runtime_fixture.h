// The fixture every runtime test starts from: a fresh runtime, no window, no threads, and the
// null host (a test that wants to see what the runtime asks gives a stub host of its own).
#pragma once

#include <gtest/gtest.h>

#include "runtime/frame/frame.h"

class RuntimeTest : public ::testing::Test {
   protected:
    void SetUp() override {
        runtime_init();
        host_install(no_window);
    }

    // The null host, for a headless run that asks nothing of interest of its host.
    static inline null_host no_window;
};
