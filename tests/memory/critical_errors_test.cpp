// The memory errors that end the run: each shows its box (on standard error when there is no
// display) and exits with code 1.
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/memory/memory_test_support.h"
#include "tests/support/runtime_fixture.h"

using MemoryCriticalErrors = RuntimeTest;

namespace {

// The child of a death test must not open a real box.
void without_display() {
    // Both variables go, since either an X11 or a Wayland display could be found through them; the
    // message then appears on standard error, where the death test looks for it.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

// Limits the child's address space to what it uses now plus a little, so that a large request
// cannot be met.
void limit_address_space() {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // The first field of statm is the total program size in pages. If it cannot be read, the
        // count stays 0 and the limit is just the 64 MB margin.
        if (std::fscanf(statm, "%ld", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    // For example, 10000 pages give 40960000 + 67108864 = 108068864 bytes, leaving far too little
    // for the 256 MB request in the test below.
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (64u << 20);
    const rlimit rl{limit, limit};
    setrlimit(RLIMIT_AS, &rl);
}

}  // namespace

TEST_F(MemoryCriticalErrors, end_the_run_with_their_box) {
    // In this style the child starts the test program afresh and runs up to the death statement.
    // What a case does to memory stays in its child, so the cases cannot affect one another.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct critical_case {
        const char* name;
        std::function<void()> fail;
        const char* title;
    };
    const critical_case cases[] = {
        {"array larger than one segment",
         [] {
             // 65537 one-byte elements, one byte more than a segment holds.
             const array_bounds bounds[] = {{0, 65536}};
             array_place_cmem(1, bounds, 1);
         },
         "Critical Error #1"},
        {"static area exhausted by a dynamic block",
         [] {
             place_editor_arrays();
             // Leaves 16 bytes between the static arrays and the dynamic blocks; the array needs
             // 17.
             memory.cmem_dynamic_base = memory.cmem_static_pointer + 16;
             const array_bounds bounds[] = {{0, 16}};
             array_place_cmem(1, bounds, 1);
         },
         "Critical Error #1"},
        {"static area exhausted by arrays",
         [] {
             const array_bounds bounds[] = {{0, 32767}};
             // Each array takes 32768 * 2 = 65536 bytes, which by itself is allowed; nine of them
             // need 589824 bytes.
             for (int i = 0; i < 9; ++i) {
                 array_place_cmem(1, bounds, 2);
             }
         },
         "Critical Error #1"},
        {"dynamic block larger than 64 KB", [] { cmem_dynamic_malloc(65537); },
         "Critical Error #5"},
        {"no gap for a dynamic block",
         [] {
             // Leaves 32 bytes below 0xA0000. The first block takes 16 of them, so 17 more cannot
             // fit.
             memory.cmem_static_pointer = memory.cmem + 0xA0000 - 32;
             cmem_dynamic_malloc(16);
             cmem_dynamic_malloc(17);
         },
         "Critical Error #6"},
        {"dynamic link table exhausted",
         [] {
             memory.cmem_dynamic_next_link = cmem_dynamic_link_records;
             cmem_dynamic_malloc(16);
         },
         "Critical Error #7"},
    };
    for (const critical_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that returns prints "survived" and exits with 0, failing the exit-code check
        // instead of passing unnoticed.
        EXPECT_EXIT(
            {
                without_display();
                c.fail();
                std::fprintf(stderr, "survived\n");
                std::exit(0);
            },
            testing::ExitedWithCode(1), c.title);
    }
}

TEST_F(MemoryCriticalErrors, a_static_heap_the_system_cannot_grow_ends_the_run) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not run under an address-space limit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            without_display();
            limit_address_space();
            mem_static_malloc(256u << 20);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "Critical Error #4");
}
