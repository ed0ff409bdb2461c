// A directory of a test's own below /tmp, removed with all it holds when the object goes, and the
// sample data (Korel.lev, Korel.c04, Korel.e16) written into a directory by the sample tool built
// beside the editor.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace test_support {

// Writes the sample data into `directory`; false when the sample tool is missing or fails.
inline bool write_samples(const std::filesystem::path& directory) {
    const std::filesystem::path tool =
        std::filesystem::path(KOREL_EDITOR_PATH).parent_path() / "tools" / "make-samples";
    const std::string command = "'" + tool.string() + "' '" + directory.string() + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

class scratch_directory {
   public:
    // A new directory named /tmp/<prefix>-XXXXXX (made() says whether it could be).
    explicit scratch_directory(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~scratch_directory() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;

    bool made() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

   private:
    std::filesystem::path path_;
};

}  // namespace test_support
