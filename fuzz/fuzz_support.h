// What the fuzz targets share: a runtime started once per process, and a report that stops the
// run with the input kept when a target finds the runtime at odds with its model.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "runtime/frame/frame.h"

// Stops the run: libFuzzer treats the abort as a crash and writes the input out.
[[noreturn]] inline void fuzz_mismatch(const char* what) {
    std::fprintf(stderr, "model mismatch: %s\n", what);
    std::abort();
}

#define FUZZ_CHECK(condition)          \
    do {                               \
        if (!(condition)) {            \
            fuzz_mismatch(#condition); \
        }                              \
    } while (0)

// Each target calls this first on every input: the error of the last input is forgotten.
inline void fuzz_clear_error() {
    frame.new_error = 0;
    frame.error_err = 0;
}
