// What the fuzz targets share: a runtime started once per process, a scratch directory of its own,
// and a report that stops the run with the input kept when a target finds the runtime at odds
// with its model.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"

// Stops the run: libFuzzer treats the abort as a crash and writes the input out.
[[noreturn]] inline void fuzz_mismatch(const char* what) {
    std::fprintf(stderr, "model mismatch: %s\n", what);
    std::abort();
}

// For a plain loop over much memory: no address check and, under clang, no coverage hook on each
// step (g++, which builds the replays, has no coverage hooks to leave out).
#if defined(__clang__)
#define FUZZ_UNCHECKED_LOOP __attribute__((no_sanitize("address", "coverage")))
#else
#define FUZZ_UNCHECKED_LOOP __attribute__((no_sanitize("address")))
#endif

#define FUZZ_CHECK(condition)          \
    do {                               \
        if (!(condition)) {            \
            fuzz_mismatch(#condition); \
        }                              \
    } while (0)

// A new directory for the files of a target that writes one for every input: in memory
// (/dev/shm) when there is one, else in /tmp, its full path with every link resolved. It goes
// with the process (libFuzzer ends with exit()). `stem` names the target.
inline std::string fuzz_scratch_directory(const char* stem) {
    static std::string made;
    for (const char* parent : {"/dev/shm", "/tmp"}) {
        std::string name = std::string(parent) + "/korel-" + stem + "-fuzz-XXXXXX";
        if (::mkdtemp(name.data()) != nullptr) {
            made = std::filesystem::canonical(name).string();
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(made, ignored);
            });
            return made;
        }
    }
    std::abort();
}

// The fuzzer's preparation for a target that needs only a fresh runtime, once per process
// (libFuzzer, and the replay program, call it before the first input). Written where the entry
// would stand, at file scope.
#define FUZZ_RUNTIME_STARTED_ONCE()                      \
    extern "C" int LLVMFuzzerInitialize(int*, char***) { \
        runtime_init();                                  \
        return 0;                                        \
    }

// Each target calls this first on every input: the error of the last input is forgotten.
inline void fuzz_clear_error() {
    frame.new_error = 0;
    frame.error_err = 0;
}

// Makes the output and input page one of a legacy screen mode or, for 32, a 320x200 32-bit
// surface, reusing the screen when it is already there (a mode switch costs far more than one
// input). Returns true when it switched.
inline bool fuzz_use_mode(int32_t mode) {
    static int32_t current_mode = -1;
    static int32_t surface_32 = 0;      // the handle of the 32-bit surface, made on first use
    static int32_t screen_page_13 = 0;  // the page of the mode 13 screen beneath that surface
    if (mode == current_mode) {
        return false;
    }
    fuzz_clear_error();
    vxg_screen(mode == 32 ? 13 : mode, 0, 0, 0, 0, 1);
    if (mode == 32) {
        if (surface_32 == 0) {
            surface_32 = func__newimage(320, 200, 32, 1);
        }
        screen_page_13 = func__dest();
        sub__dest(surface_32);
        sub__source(surface_32);
    } else if (mode == 13 && current_mode == 32) {
        // The screen stays as it is, and so would output and input on the surface.
        sub__dest(screen_page_13);
        sub__source(screen_page_13);
    }
    FUZZ_CHECK(frame.new_error == 0);
    // Every input after it works on a page of the kind it asked for.
    FUZZ_CHECK(screen.write_page->mode == mode && screen.read_page == screen.write_page);
    current_mode = mode;
    return true;
}

// The rest of the input as a file's bytes: as they are, or repeated up to a size past one
// segment, so that a header's length field of 0 (the rest of the file) is reached as well.
inline std::vector<uint8_t> fuzz_file_bytes(FuzzedDataProvider& in) {
    const uint32_t grow_to = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 200000) : 0;
    std::vector<uint8_t> file = in.ConsumeRemainingBytes<uint8_t>();
    if (!file.empty() && file.size() < grow_to) {
        size_t have = file.size();
        file.resize(grow_to);
        while (have < grow_to) {
            const size_t n = std::min(have, grow_to - have);
            std::memcpy(file.data() + have, file.data(), n);
            have += n;
        }
    }
    return file;
}
