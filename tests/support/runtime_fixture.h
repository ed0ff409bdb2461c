// The fixture every runtime test starts from: a fresh runtime, no window, no threads.
#pragma once

#include <gtest/gtest.h>

#include "runtime/frame/frame.h"

class RuntimeTest : public ::testing::Test {
   protected:
    void SetUp() override { runtime_init(); }
};
