// Keyboard and string work of the command loop and the mode prompt: X$ = UCASE$(INPUT$(1)) with
// a key waiting, the check INPUT makes after one keystroke, and STR$ of a single.
#include <cstring>

#include "bench/bench_support.h"
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/input/line_input.h"
#include "runtime/strings/strings.h"

namespace {

void BM_ucase_input1_key_waiting(benchmark::State& state) {
    bench_runtime();
    vxs* x = vxs_new(0, 0);
    measure_prepared(
        state,
        [] {
            keydown_ascii('a');
            keyup_ascii('a');
        },
        [x] {
            const statement_frame f;
            vxs_set(x, vxs_ucase(func_input(1, 0, 0))), f.end(63);
        });
    if (x->length != 1 || x->data[0] != 'A') {
        state.SkipWithError("X$ is not \"A\"");
    }
}

// The check of the prompt's field for the single SCR after the third key of "7.5".
void BM_input_keystroke_check(benchmark::State& state) {
    bench_runtime();
    float scr = 0.0f;
    const uint8_t typed[] = {'7', '.', '5'};
    measure(state, [&] {
        benchmark::DoNotOptimize(input_check_field(input_type_float | 32, &scr, typed, 3));
    });
    if (scr != 7.5f) {
        state.SkipWithError("the field does not hold 7.5");
    }
}

// STR$(LEVELNR), as the level number is printed, and a single with a fraction.
void BM_str_of_single(benchmark::State& state) {
    bench_runtime();
    float values[] = {42.0f, 0.1f, -3.25e-7f, 60.0f};
    int32_t i = 0;
    measure(state, [&] {
        const statement_frame f;
        benchmark::DoNotOptimize(vxs_str(values[i++ & 3])->length), f.end(1);
    });
}

}  // namespace

BENCHMARK(BM_ucase_input1_key_waiting);
BENCHMARK(BM_input_keystroke_check);
BENCHMARK(BM_str_of_single);
