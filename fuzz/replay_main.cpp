// Runs a fuzz target without the fuzzer: every file named on the command line goes once through
// the target's entry, as the fuzzer hands over an input, so that the seeds and the inputs that
// once found a fault are checked in every build. A mismatch or a fault ends the program as it
// would end a fuzzing run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Only some targets prepare their state before the first input.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s INPUT...\n", argv[0]);
        return 2;
    }
    if (LLVMFuzzerInitialize != nullptr) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const std::vector<uint8_t> input{std::istreambuf_iterator<char>(file),
                                         std::istreambuf_iterator<char>()};
        std::fprintf(stderr, "%s (%zu bytes)\n", argv[i], input.size());
        // An empty input still gets a valid pointer, as the fuzzer gives one.
        static const uint8_t nothing = 0;
        LLVMFuzzerTestOneInput(input.empty() ? &nothing : input.data(), input.size());
    }
    std::fprintf(stderr, "%d inputs, no fault\n", argc - 1);
    return 0;
}
