// What the tool's tests share: the sample files in a directory of their own, the tool run as a
// separate program with its output and exit status, and PNG files read back.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include "levels/level_file.h"
#include "tests/support/scratch_directory.h"

namespace levels_test {

using levels::bytes;

inline bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void write_bytes(const std::filesystem::path& path, const bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}
inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Sets value (level, column, row) of a level file's bytes.
inline void set_value(bytes& file, int32_t level, int32_t column, int32_t row, int16_t value) {
    const size_t at = 7 + 2 * static_cast<size_t>(levels::value_index(level, column, row));
    file[at] = static_cast<uint8_t>(static_cast<uint16_t>(value) & 0xFF);
    file[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

// One run of the tool.
struct tool_run {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Runs korel-levels with `args` in `directory`, after the shell commands `before` (a limit, for
// instance "ulimit -f 1; "), with standard input from the file `input` (/dev/null when empty).
inline tool_run run_tool(const std::filesystem::path& directory,
                         const std::vector<std::string>& args, const std::string& before = "",
                         const std::string& input = "") {
    std::string command =
        "cd " + quoted(directory.string()) + " && " + before + "exec " + quoted(KOREL_LEVELS_PATH);
    for (const std::string& a : args) {
        command += " " + quoted(a);
    }
    const std::filesystem::path out = directory / ".tool-out", err = directory / ".tool-err";
    command += " >" + quoted(out.string()) + " 2>" + quoted(err.string()) + " <" +
               quoted(input.empty() ? std::string("/dev/null") : input);
    const int raw = std::system(command.c_str());
    tool_run r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_text(out);
    r.err = read_text(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

// A PNG file as 0xFFRRGGBB pixels; width 0 when it cannot be read.
struct png_picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

inline png_picture read_png(const std::filesystem::path& path) {
    png_picture picture;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return picture;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        return picture;
    }
    picture.width = static_cast<int32_t>(image.width);
    picture.height = static_cast<int32_t>(image.height);
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = 0xFF000000u | (uint32_t(rgb[3 * i]) << 16) |
                            (uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
    }
    return picture;
}

// A temporary directory with the sample files Korel.lev, Korel.c04 and Korel.e16.
class SampleFiles : public ::testing::Test {
   protected:
    void SetUp() override {
        scratch_ = std::make_unique<test_support::scratch_directory>("korel-levels");
        ASSERT_TRUE(scratch_->made());
        dir = scratch_->path();
        ASSERT_TRUE(test_support::write_samples(dir)) << "the sample-data tool is missing";
    }
    void TearDown() override { scratch_.reset(); }

    tool_run tool(const std::vector<std::string>& args, const std::string& before = "",
                  const std::string& input = "") const {
        return run_tool(dir, args, before, input);
    }
    std::filesystem::path at(const std::string& name) const { return dir / name; }

    std::unique_ptr<test_support::scratch_directory> scratch_;
    std::filesystem::path dir;
};

}  // namespace levels_test
