// The converter: a changed and an unchanged graphics page, a full and a one-cell rebuild of the
// 80x25 text frame, each beside the block copy or compare of the same bytes.
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"

namespace {

img_struct& visible_page() {
    return *screen.display_page;
}

// A page of every colour, so that the palette lookup sees real data.
void fill_graphics_page(img_struct& page) {
    const uint8_t mask = static_cast<uint8_t>(page.pixel_mask);
    for (int32_t i = 0; i < page.width * page.height; ++i) {
        page.data[i] = static_cast<uint8_t>((i * 7 + i / 320) & mask);
    }
}

void graphics_page_changed(benchmark::State& state, int32_t mode) {
    bench_runtime();
    vxg_screen(mode, 0, 0, 0, 0, 1);
    img_struct& page = visible_page();
    fill_graphics_page(page);
    display();
    // The last byte changes, so the comparison runs over the whole page before the rebuild.
    uint8_t* last = page.data + 320 * 200 - 1;
    std::vector<uint32_t> to(320 * 200), from(320 * 200, 0x12345678);
    const double base =
        baseline_ns([&] { std::memcpy(to.data(), from.data(), 320 * 200 * sizeof(uint32_t)); });
    benchmark::DoNotOptimize(to.data());
    measure(
        state,
        [&] {
            *last = static_cast<uint8_t>((*last + 1) & page.pixel_mask);
            display();
        },
        base);
}

void BM_display_changed_mode7_page(benchmark::State& state) {
    graphics_page_changed(state, 7);
}
void BM_display_changed_mode1_page(benchmark::State& state) {
    graphics_page_changed(state, 1);
}

void BM_display_unchanged_mode7_page(benchmark::State& state) {
    bench_runtime();
    vxg_screen(7, 0, 0, 0, 0, 1);
    fill_graphics_page(visible_page());
    display();
    std::vector<uint8_t> a(visible_page().data, visible_page().data + 64000), b(a);
    const double base = baseline_ns([&] {
        benchmark::DoNotOptimize(std::memcmp(a.data(), b.data(), a.size()));
        benchmark::ClobberMemory();
    });
    measure(
        state, [] { display(); }, base);
}

// The 80x25 text screen with every cell in use.
img_struct& full_text_page() {
    bench_runtime();
    img_struct& page = visible_page();
    for (int32_t i = 0; i < page.width * page.height; ++i) {
        page.data[i * 2] = static_cast<uint8_t>(33 + i % 90);
        page.data[i * 2 + 1] = static_cast<uint8_t>(1 + i % 15);
    }
    return page;
}

double text_frame_copy_ns() {
    static std::vector<uint32_t> to(640 * 400), from(640 * 400, 0x12345678);
    return baseline_ns([&] { std::memcpy(to.data(), from.data(), 640 * 400 * 4); });
}

void BM_display_text_full_rebuild(benchmark::State& state) {
    full_text_page();
    display();
    const double base = text_frame_copy_ns();
    measure(
        state,
        [] {
            // Without a valid previous frame every cell is drawn.
            screen.screen_last_valid.store(0);
            display();
        },
        base);
}

// The ratio here is to the full rebuild.
void BM_display_text_one_cell(benchmark::State& state) {
    img_struct& page = full_text_page();
    display();
    const double full = baseline_ns([] {
        screen.screen_last_valid.store(0);
        display();
    });
    display();
    uint8_t* cell = page.data + (12 * 80 + 40) * 2;
    measure(
        state,
        [cell] {
            *cell = static_cast<uint8_t>(*cell == 'A' ? 'B' : 'A');
            display();
        },
        full);
}

}  // namespace

BENCHMARK(BM_display_changed_mode7_page);
BENCHMARK(BM_display_changed_mode1_page);
BENCHMARK(BM_display_unchanged_mode7_page);
BENCHMARK(BM_display_text_full_rebuild);
BENCHMARK(BM_display_text_one_cell);
