// The level text reader on any text, and the dump/load round trip: a text the reader takes gives
// values whose text reads back as the same values and is written the same again; any level
// array, written as text, reads back unchanged.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "levels/text_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace levels;
    if (size > 0 && data[0] == 0xA5) {
        // The rest of the input as level values (missing bytes zero), written and read back.
        level_array values = {};
        std::memcpy(values.data(), data + 1, std::min(size - 1, sizeof values));
        const std::string text = levels_to_text(values);
        level_array back = {};
        text_problem problem;
        FUZZ_CHECK(levels_from_text(text, back, problem));
        FUZZ_CHECK(back == values);
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    level_array values = {};
    values[0] = 12345;
    text_problem problem;
    if (!levels_from_text(text, values, problem)) {
        FUZZ_CHECK(values[0] == 12345);  // a refused text changes nothing
        FUZZ_CHECK(problem.line >= 1 && problem.column >= 1 && !problem.message.empty());
        return 0;
    }
    const std::string written = levels_to_text(values);
    level_array back = {};
    FUZZ_CHECK(levels_from_text(written, back, problem));
    FUZZ_CHECK(back == values);
    FUZZ_CHECK(levels_to_text(back) == written);
    return 0;
}
