// DRAW of arbitrary strings on a text page (refused) and on the graphics pages of modes 1, 2, 7
// and 13 and a 32-bit surface, with arbitrary bytes in the default data segment so that X and "="
// references point at anything at all: no read or write outside emulated memory and the page.
#include <cstdint>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_support.h"
#include "runtime/graphics/graphics.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"

namespace {

double start_scale = 0;  // the step scale a fresh page has

img_struct* use_page(int32_t kind) {
    static constexpr int32_t modes[] = {0, 1, 2, 7, 13, 32};
    if (fuzz_use_mode(modes[kind])) {
        start_scale = screen.write_page->draw_step_scale;
    }
    return screen.write_page;
}

// The data-segment bytes one input wrote, cleared again before the next.
uint32_t written_at = 0;
size_t written_length = 0;

}  // namespace

FUZZ_RUNTIME_STARTED_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fuzz_clear_error();
    std::memset(memory.dblock + written_at, 0, written_length);

    img_struct* page = use_page(in.ConsumeIntegralInRange<int32_t>(0, 5));
    // The pen starts anywhere on or near the page, with the turn and scale of an earlier DRAW.
    if (!page->text) {
        page->x = float(in.ConsumeIntegralInRange<int32_t>(-50, 400));
        page->y = float(in.ConsumeIntegralInRange<int32_t>(-50, 250));
        page->draw_angle = 0;
        page->draw_step_scale = start_scale;
    }
    // Data-segment bytes at an offset of the input's choice: references and strings for X and
    // "=", each of them two words or a variable's bytes.
    written_at = in.ConsumeIntegral<uint16_t>();
    const std::string segment_bytes = in.ConsumeRandomLengthString(512);
    written_length = segment_bytes.size();
    std::memcpy(memory.dblock + written_at, segment_bytes.data(), written_length);

    const std::string commands = in.ConsumeRemainingBytesAsString();
    const uint32_t mark = strings.vxs_tmp_list_nexti;
    vxs* s = vxs_new(int32_t(commands.size()), 1);
    std::memcpy(s->data, commands.data(), commands.size());
    sub_draw(s);
    if (page->text) {
        FUZZ_CHECK(frame.new_error == 5);
    }
    vxs_release_temps(mark, 0);
    fuzz_clear_error();
    return 0;
}
