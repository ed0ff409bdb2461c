// The editor's drawing: a whole level in both modes beside filling the same pixels row by row,
// one pass of the cursor in the command loop, and the legend and level-number prints.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/bench_files.h"
#include "bench/bench_support.h"
#include "editor/editor.h"
#include "runtime/frame/frame.h"
#include "runtime/graphics/graphics.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"

namespace {

// The editor as it stands in the command loop: its arrays placed and loaded from the sample
// files, the screen in `mode`, its variables set, level 1 filled with tiles in every cell.
void editor_in_mode(int32_t mode) {
    bench_runtime();
    bench_enter_sample_directory();
    place_editor_arrays();
    editor = editor_state{};
    vxg_screen(mode, 0, 0, 0, 0, 1);
    sub_defseg(array_varseg(__ARRAY_SINGLE_SPRITES), 1);
    sub_bload(vxs_new_txt(mode == 1 ? "Korel.c04" : "Korel.e16"),
              static_cast<int32_t>(array_varptr(__ARRAY_SINGLE_SPRITES, 4, 0, 0)), 1);
    sub_defseg(array_varseg(__ARRAY_INTEGER_LEVELS), 1);
    sub_bload(vxs_new_txt("Korel.lev"),
              static_cast<int32_t>(array_varptr(__ARRAY_INTEGER_LEVELS, 2, 0, 0, 0)), 1);
    sub_defseg(0, 0);
    // A full level: every cell holds a tile, so each of the 192 cells is a PUT.
    for (int32_t x = 1; x <= 16; ++x) {
        for (int32_t y = 1; y <= 12; ++y) {
            const int16_t tile = static_cast<int16_t>(1 + (x + y) % 16);
            std::memcpy(array_element(__ARRAY_INTEGER_LEVELS, 2, 1, x, y), &tile, sizeof tile);
        }
    }
    editor.LEVELNR = 1;
    editor.X = 7;
    editor.Y = 5;
    editor.ZEIGER$ = vxs_new(0, 0);
    vxs_set(editor.ZEIGER$, vxs_new_txt("r6g6u5r4d1l3d1r1d1l1r1u1f6e2h6d1f5d1h6d1f5"));
    editor.X$ = vxs_new(0, 0);
    vxs_release_temps(1, 0);
}

// The level's 256x192 pixels written as 192 rows of 256 bytes.
double level_fill_ns() {
    img_struct& page = *screen.write_page;
    return baseline_ns([&page] {
        for (int32_t y = 0; y < 192; ++y) {
            std::memset(page.data + y * page.width, 5, 256);
        }
        benchmark::ClobberMemory();
    });
}

void load_level(benchmark::State& state, int32_t mode) {
    editor_in_mode(mode);
    const double base = level_fill_ns();
    measure(
        state, [] { SUB_LOADLEVEL(editor.LEVELNR); }, base);
}

void BM_SUB_LOADLEVEL_mode7(benchmark::State& state) {
    load_level(state, 7);
}
void BM_SUB_LOADLEVEL_mode1(benchmark::State& state) {
    load_level(state, 1);
}

// GET of the cell under the cursor, the PSET and DRAW of the arrow, and the PUT that takes it
// away again, with the epilogue of each statement.
void BM_command_loop_cursor_pass(benchmark::State& state) {
    editor_in_mode(7);
    SUB_LOADLEVEL(editor.LEVELNR);
    auto* get_view = reinterpret_cast<byte_element_struct*>(mem_static_malloc(12));
    auto* put_view = reinterpret_cast<byte_element_struct*>(mem_static_malloc(12));
    editor_state& e = editor;
    measure(state, [&] {
        const statement_frame f;
        sub_graphics_get(e.X * 16 - 16, e.Y * 16 - 16, e.X * 16 - 16 + 15, e.Y * 16 - 16 + 15,
                         byte_element_array(__ARRAY_SINGLE_DEFSPR, 1, 4, get_view), 0, 0),
            f.end(60);
        sub_pset(e.X * 16 - 12, e.Y * 16 - 12, 15, PSET_COLOR), f.end(61);
        sub_draw(e.ZEIGER$), f.end(62);
        sub_graphics_put(e.X * 16 - 16, e.Y * 16 - 16,
                         byte_element_array(__ARRAY_SINGLE_DEFSPR, 1, 4, put_view), PUT_ACTION_PSET,
                         0, 0),
            f.end(64);
    });
}

void BM_legend_print(benchmark::State& state) {
    editor_in_mode(7);
    measure(state, [] {
        return_point_push(1);
        benchmark::DoNotOptimize(editor_legend());
    });
}

// LOCATE 18, 33: PRINT "  "; LEVELNR;
void BM_level_number_print(benchmark::State& state) {
    editor_in_mode(7);
    editor.LEVELNR = 42;
    measure(state, [] {
        const statement_frame f;
        vxg_sub_locate(18, 33, 0, 0, 0, 3), f.end(94);
        print_statement({{vxs_new_txt("  "), ';'}, {editor.LEVELNR, ';'}}), f.end(95);
    });
}

}  // namespace

BENCHMARK(BM_SUB_LOADLEVEL_mode7);
BENCHMARK(BM_SUB_LOADLEVEL_mode1);
BENCHMARK(BM_command_loop_cursor_pass);
BENCHMARK(BM_legend_print);
BENCHMARK(BM_level_number_print);
