// The level tool's file readers on any file: every command that reads a level file (check, dump,
// diff, repair, and load reading it as text) runs on it without a fault, and the tool's reading
// of it agrees with the editor's BLOAD into LEVELS and SPRITES: the same error, the same bytes.
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include "editor/editor.h"
#include "fuzz/fuzz_support.h"
#include "levels/commands.h"
#include "levels/level_file.h"
#include "runtime/memory/memory.h"
#include "runtime/strings/strings.h"

namespace {

std::string directory;
std::string input_path;   // the file under test, named as a level file
std::string output_path;  // where repair and load write

bool write_file(const std::vector<uint8_t>& bytes) {
    const int fd = ::open(input_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool whole = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(fd);
    return whole;
}

// BLOAD of the file into `array` as the editor loads it: the error, and the array's first
// `length` bytes afterwards (zero before the load).
int32_t editor_load(const array_descriptor* array, size_t length, std::vector<uint8_t>& after) {
    uint8_t* data = reinterpret_cast<uint8_t*>(array->data_start);
    std::memset(data, 0, length);
    sub_defseg(array_varseg(array), 1);
    vxs* name = vxs_new_txt_len(input_path.data(), int32_t(input_path.size()));
    sub_bload(name, 0, 1);
    vxs_free(name);
    sub_defseg(0, 0);
    const int32_t code = frame.new_error;
    fuzz_clear_error();
    frame.vxevent.store(0);
    after.assign(data, data + length);
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    runtime_init();
    place_editor_arrays();
    directory = fuzz_scratch_directory("readers");
    input_path = directory + "/input.lev";
    output_path = directory + "/output.lev";
    // The commands' reports are not what is checked here.
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fuzz_clear_error();
    std::vector<uint8_t> file = fuzz_file_bytes(in);
    if (!write_file(file)) {
        std::abort();
    }

    using namespace levels;
    const image_file image = read_image_file(input_path);
    FUZZ_CHECK(image.open_error.empty());
    FUZZ_CHECK(image.block.size() <= image.length);

    std::vector<uint8_t> after;
    const int32_t level_code = editor_load(__ARRAY_INTEGER_LEVELS, level_data_bytes, after);
    FUZZ_CHECK(level_code == bload_error(image, level_load_address));
    const loaded_levels loaded = levels_as_loaded(image);
    FUZZ_CHECK(loaded.complete == (level_code == 0));
    FUZZ_CHECK(std::memcmp(loaded.values.data(), after.data(), level_data_bytes) == 0);

    const int32_t sprite_code = editor_load(__ARRAY_SINGLE_SPRITES, sprite_data_bytes, after);
    FUZZ_CHECK(sprite_code == bload_error(image, sprite_load_address));
    if (sprite_code != 6) {
        const size_t arrived = std::min<size_t>(image.block.size(), sprite_data_bytes);
        FUZZ_CHECK(arrived == 0 || std::memcmp(image.block.data(), after.data(), arrived) == 0);
    }

    command_check({input_path});
    command_diff({input_path, input_path});
    command_dump({input_path});
    ::unlink(output_path.c_str());
    if (command_repair({input_path, "-o", output_path}) == exit_good) {
        const image_file repaired = read_image_file(output_path);
        FUZZ_CHECK(bload_error(repaired, level_load_address) == 0);
        FUZZ_CHECK(repaired.size == header_bytes + level_data_bytes);
        FUZZ_CHECK(
            std::memcmp(repaired.block.data(), file.data() + header_bytes, level_data_bytes) == 0);
    }
    command_load({input_path, "-o", output_path});
    return 0;
}
