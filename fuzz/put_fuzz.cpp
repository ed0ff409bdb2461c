// PUT of arbitrary view bytes and lengths at arbitrary positions, with any action, key colour and
// flags, on the pages of screen modes 1, 2, 7 and 13 and on a 32-bit surface; and GET/PUT round
// trips: a rectangle taken with GET and put back with PSET leaves the page as it was, and put
// elsewhere it reads back with GET as the same bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_support.h"
#include "runtime/graphics/graphics.h"
#include "runtime/screen/screen.h"

namespace {

// Makes the output and input page one of the five kinds.
img_struct* use_page(int32_t kind) {
    static constexpr int32_t modes[] = {1, 2, 7, 13, 32};
    fuzz_use_mode(modes[kind]);
    return screen.write_page;
}

float position(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
        // Any bit pattern: huge, tiny, infinite, not a number.
        const uint32_t bits = in.ConsumeIntegral<uint32_t>();
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    return float(in.ConsumeIntegralInRange<int32_t>(-400, 700));
}

std::vector<uint8_t> page_bytes(const img_struct* page) {
    const size_t n = size_t(page->width) * page->height * page->bytes_per_pixel;
    return std::vector<uint8_t>(page->data, page->data + n);
}

void round_trip(FuzzedDataProvider& in, img_struct* page) {
    const int32_t w = in.ConsumeIntegralInRange<int32_t>(1, page->width);
    const int32_t h = in.ConsumeIntegralInRange<int32_t>(1, page->height);
    const int32_t x = in.ConsumeIntegralInRange<int32_t>(0, page->width - w);
    const int32_t y = in.ConsumeIntegralInRange<int32_t>(0, page->height - h);
    const int32_t to_x = in.ConsumeIntegralInRange<int32_t>(0, page->width - w);
    const int32_t to_y = in.ConsumeIntegralInRange<int32_t>(0, page->height - h);
    // The page gets arbitrary pixels (within its depth) from the input.
    const size_t n = size_t(page->width) * page->height * page->bytes_per_pixel;
    std::vector<uint8_t> fill = in.ConsumeBytes<uint8_t>(n);
    for (size_t i = 0; i < fill.size(); ++i) {
        page->data[i] = page->bytes_per_pixel == 4 ? fill[i] : uint8_t(fill[i] & page->pixel_mask);
    }

    const int64_t bytes = image_block_bytes(page->bits_per_pixel, w, h);
    FUZZ_CHECK(bytes > 0);
    std::vector<uint8_t> taken(size_t(bytes), 0xA5);
    byte_element_struct view;
    byte_element(uint64_t(uintptr_t(taken.data())), int32_t(bytes), &view);
    sub_graphics_get(float(x), float(y), float(x + w - 1), float(y + h - 1), &view, 0, 0);
    FUZZ_CHECK(frame.new_error == 0);

    const std::vector<uint8_t> before = page_bytes(page);
    sub_graphics_put(float(x), float(y), &view, PUT_ACTION_PSET, 0, 0);
    FUZZ_CHECK(frame.new_error == 0);
    FUZZ_CHECK(page_bytes(page) == before);

    sub_graphics_put(float(to_x), float(to_y), &view, PUT_ACTION_PSET, 0, 0);
    std::vector<uint8_t> again(size_t(bytes), 0x5A);
    byte_element_struct again_view;
    byte_element(uint64_t(uintptr_t(again.data())), int32_t(bytes), &again_view);
    sub_graphics_get(float(to_x), float(to_y), float(to_x + w - 1), float(to_y + h - 1),
                     &again_view, 0, 0);
    FUZZ_CHECK(frame.new_error == 0);
    FUZZ_CHECK(again == taken);
}

}  // namespace

FUZZ_RUNTIME_STARTED_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fuzz_clear_error();
    img_struct* page = use_page(in.ConsumeIntegralInRange<int32_t>(0, 4));
    if (in.ConsumeBool()) {
        round_trip(in, page);
        fuzz_clear_error();
        return 0;
    }
    const float x = position(in);
    const float y = position(in);
    const int32_t action =
        in.ConsumeBool() ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, 5);
    const uint32_t key = in.ConsumeIntegral<uint32_t>();
    const int32_t flags = in.ConsumeIntegral<int32_t>();
    const bool no_view = in.ConsumeIntegralInRange<int>(0, 31) == 0;
    // The view's bytes sit in a block of exactly its length, so a read past it is caught.
    std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    byte_element_struct view;
    byte_element(uint64_t(uintptr_t(bytes.data())), int32_t(bytes.size()), &view);
    sub_graphics_put(x, y, no_view ? nullptr : &view, action, key, flags);
    fuzz_clear_error();
    return 0;
}
