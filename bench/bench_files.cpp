// The sample directory of one benchmark run.
#include "bench/bench_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

// Makes a uniquely named directory and has the sample tool fill it, ending the process if either
// step fails; destruction deletes it with its contents.
struct sample_directory {
    std::filesystem::path path;

    sample_directory() {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/korel-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path = pattern;
        const std::string command =
            "'" KOREL_TOOLS_DIR "/make-samples' '" + path.string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "the sample-data tool failed: %s\n", command.c_str());
            std::exit(1);
        }
    }
    sample_directory(const sample_directory&) = delete;
    sample_directory& operator=(const sample_directory&) = delete;
    ~sample_directory() {
        std::error_code ignored;
        // Step out before the directory is deleted; filesystem errors go to the error code instead
        // of being thrown from a destructor.
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

void bench_enter_sample_directory() {
    // Built by the first call only; later calls just change back into the same directory.
    static const sample_directory directory;
    std::filesystem::current_path(directory.path);
}
