// The editor's level drawing on any level and tile bytes: both files loaded as the editor loads
// them (BLOAD into SPRITES, then into LEVELS) in mode 1 or 7, then SUB_LOADLEVEL for a level
// that the level tool finds drawable must draw it without an error and without a fault.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "levels/page_render.h"

namespace {

std::string directory;
std::string level_path;
std::string sprite_path;

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool whole = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(fd);
    return whole;
}

// A header the editor takes, then `bytes`: most inputs reach the drawing that way; the header
// as given when the input asks for it.
std::vector<uint8_t> image_of(bool raw, uint16_t length, const std::vector<uint8_t>& bytes) {
    if (raw) {
        return bytes;
    }
    std::vector<uint8_t> file = {0xFD, 0, 0, 0, 0, uint8_t(length), uint8_t(length >> 8)};
    file.insert(file.end(), bytes.begin(), bytes.end());
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    directory = fuzz_scratch_directory("load-level");
    level_path = directory + "/Korel.lev";
    sprite_path = directory + "/Korel.spr";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int32_t mode = in.ConsumeBool() ? 7 : 1;
    const int32_t level = in.ConsumeIntegralInRange<int32_t>(1, 60);
    const bool raw_sprites = in.ConsumeProbability<float>() < 0.1f;
    const bool raw_levels = in.ConsumeProbability<float>() < 0.1f;
    const uint16_t sprite_length = in.ConsumeBool() ? 8448 : in.ConsumeIntegral<uint16_t>();
    const uint16_t level_length = in.ConsumeBool() ? 26962 : in.ConsumeIntegral<uint16_t>();
    const std::vector<uint8_t> sprites =
        in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 8448));
    const std::vector<uint8_t> levels = in.ConsumeRemainingBytes<uint8_t>();
    if (!write_file(sprite_path, image_of(raw_sprites, sprite_length, sprites)) ||
        !write_file(level_path, image_of(raw_levels, level_length, levels))) {
        std::abort();
    }

    if (!levels::level_page_open(mode, level_path, sprite_path).empty()) {
        return 0;  // the editor would stop at the load
    }
    if (!levels::level_page_problems(level, level).empty()) {
        return 0;  // the editor would stop with an error box while drawing
    }
    const std::vector<uint32_t> pixels = levels::level_page_draw(level);
    FUZZ_CHECK(frame.new_error == 0);
    FUZZ_CHECK(pixels.size() == size_t(levels::grid_width) * levels::grid_height);
    return 0;
}
