// BLOAD of arbitrary file bytes, at the segment and offset of the file's header or at a given
// offset in an arbitrary DEF SEG, checked against a copy of emulated memory that a plain model
// of the load keeps: the block lands whole at its place or an error moves nothing, and no byte
// outside the block ever changes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "runtime/memory/memory.h"
#include "runtime/strings/strings.h"

namespace {

std::string file_directory;
std::string file_path;
std::vector<uint8_t> shadow;  // what emulated memory should hold

bool write_file(const std::vector<uint8_t>& bytes) {
    const int fd = ::open(file_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool whole = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(fd);
    return whole;
}

// The load as the statement describes it: the error it raises (0 for none), and the bytes it
// copies into `shadow`.
int32_t model_bload(const std::vector<uint8_t>& file, uint32_t defseg, int32_t offset,
                    bool passed) {
    if (passed && (offset < -65536 || offset > 65535)) {
        return 6;
    }
    if (file.size() < 7 || file[0] != 0xFD) {
        return 54;
    }
    uint64_t length = file[5] | uint32_t{file[6]} << 8;
    const uint64_t rest = file.size() - 7;
    if (length == 0 && rest >= 65536) {
        length = rest;
    }
    const uint64_t start =
        passed ? uint64_t{defseg} + (uint32_t(offset) & 0xFFFF)
               : (file[1] | uint32_t{file[2]} << 8) * 16ull + (file[3] | uint32_t{file[4]} << 8);
    if (start + length > cmem_size) {
        return 6;
    }
    const uint64_t arrived = std::min(length, rest);
    std::memcpy(shadow.data() + start, file.data() + 7, arrived);
    return arrived == length ? 0 : 54;
}

// Whether emulated memory matches the model's copy, word by word: the plain loop keeps the
// sanitizer from checking each byte of 1 MB on every input.
FUZZ_UNCHECKED_LOOP bool memory_as_modelled() {
    const auto* a = reinterpret_cast<const uint64_t*>(memory.cmem);
    const auto* b = reinterpret_cast<const uint64_t*>(shadow.data());
    uint64_t difference = 0;
    for (size_t i = 0; i < cmem_size / 8; ++i) {
        difference |= a[i] ^ b[i];
    }
    for (size_t i = cmem_size / 8 * 8; i < cmem_size; ++i) {
        difference |= memory.cmem[i] ^ shadow[i];
    }
    return difference == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    runtime_init();
    // The target writes a file for every input.
    file_directory = fuzz_scratch_directory("bload");
    file_path = file_directory + "/image.bin";
    shadow.assign(memory.cmem, memory.cmem + cmem_size);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fuzz_clear_error();

    // DEF SEG: none (the default data segment), or any value, in range or not.
    const uint8_t segment_kind = in.ConsumeIntegral<uint8_t>();
    const int32_t segment = in.ConsumeIntegral<int32_t>();
    const bool passed = in.ConsumeBool();
    const int32_t offset = in.ConsumeIntegral<int32_t>();
    std::vector<uint8_t> file = fuzz_file_bytes(in);
    if (!write_file(file)) {
        std::abort();
    }

    const uint8_t* defseg_before = memory.defseg;
    sub_defseg(segment, segment_kind & 1);
    int32_t expected = 0;
    if ((segment_kind & 1) && (segment < -65536 || segment > 65535)) {
        FUZZ_CHECK(frame.new_error == 6 && memory.defseg == defseg_before);
        fuzz_clear_error();
    }
    const uint32_t defseg = uint32_t(memory.defseg - memory.cmem);
    FUZZ_CHECK(defseg + 0xFFFFull < cmem_size);
    expected = model_bload(file, defseg, offset, passed);

    vxs* name = vxs_new_txt_len(file_path.data(), int32_t(file_path.size()));
    sub_bload(name, offset, passed ? 1 : 0);
    vxs_free(name);

    FUZZ_CHECK(frame.new_error == expected);
    FUZZ_CHECK(memory_as_modelled());
    FUZZ_CHECK(memory.dblock == memory.cmem + cmem_dblock_offset);
    fuzz_clear_error();
    return 0;
}
