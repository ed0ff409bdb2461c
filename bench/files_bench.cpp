// The level file: BLOAD and BSAVE of Korel.lev beside reading and writing its 26,969 bytes.
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "bench/bench_files.h"
#include "bench/bench_support.h"
#include "editor/editor.h"
#include "runtime/memory/memory.h"
#include "runtime/strings/strings.h"

namespace {

constexpr size_t level_file_bytes = 26969;
constexpr int32_t level_array_bytes = 26962;

void levels_placed() {
    bench_runtime();
    bench_enter_sample_directory();
    place_editor_arrays();
}

void BM_BLOAD_level_file(benchmark::State& state) {
    levels_placed();
    std::vector<uint8_t> buffer(level_file_bytes);
    const double base = baseline_ns([&] {
        const int fd = ::open("Korel.lev", O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
        ::close(fd);
    });
    vxs* name = vxs_new(0, 0);
    vxs_set(name, vxs_new_txt("Korel.lev"));
    measure(
        state,
        [name] {
            sub_defseg(array_varseg(__ARRAY_INTEGER_LEVELS), 1);
            sub_bload(name, static_cast<int32_t>(array_varptr(__ARRAY_INTEGER_LEVELS, 2, 0, 0, 0)),
                      1);
            sub_defseg(0, 0);
        },
        base);
}

// BSAVE makes the new file complete and durable before it replaces the old one; the baseline
// writes the same bytes over a file in place, without forcing them to disk.
void BM_BSAVE_level_file(benchmark::State& state) {
    levels_placed();
    std::vector<uint8_t> buffer(level_file_bytes, 0x5A);
    const double base = baseline_ns([&] {
        const int fd = ::open("plain.lev", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(::write(fd, buffer.data(), buffer.size()));
        ::close(fd);
    });
    vxs* name = vxs_new(0, 0);
    vxs_set(name, vxs_new_txt("Saved.lev"));
    measure(
        state,
        [name] {
            sub_defseg(array_varseg(__ARRAY_INTEGER_LEVELS), 1);
            sub_bsave(name, static_cast<int32_t>(array_varptr(__ARRAY_INTEGER_LEVELS, 2, 0, 0, 0)),
                      level_array_bytes);
            sub_defseg(0, 0);
        },
        base);
}

}  // namespace

BENCHMARK(BM_BLOAD_level_file);
BENCHMARK(BM_BSAVE_level_file)->Iterations(200);
