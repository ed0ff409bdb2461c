// BSAVE of any file name in a sandbox directory that holds every kind of name a save meets: plain
// files, a file with a second link, symbolic links (to a file, to one not there yet, in a loop,
// absolute, in a chain), a directory, a pipe, a file that failed to load, and a temporary of a
// save still running. Whatever the name, the save succeeds with exactly its bytes in the file the
// name leads to (links stay links) or fails with 64 changing nothing, and no other file changes,
// no file appears but the target and its backup or damaged copy, and no temporary is left.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "runtime/memory/memory.h"
#include "runtime/strings/strings.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

std::string sandbox;  // absolute, no trailing "/"
// Relative names resolve in the sandbox while an input runs; libFuzzer's own relative paths
// (corpus, artifacts) need the start directory between inputs.
std::string start_directory;
// A temporary whose writer (process 1) always runs: no save may remove it.
const char running_temporary[] = ".korel-save-1-0123456789ab";

struct fixture_file {
    const char* name;
    const char* content;
};
const fixture_file fixture_files[] = {
    {"a.lev", "old a"}, {"b.lev", "old b"},        {"sub/c.lev", "old c"},
    {"d.lev", "old d"}, {"notes.txt", "not ours"}, {running_temporary, "being written"},
};
struct fixture_link {
    const char* name;
    std::string target;
};
std::vector<fixture_link> fixture_links;

bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const char* content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Empties the sandbox and lays out the fixtures again.
void lay_out() {
    for (const auto& entry : fs::directory_iterator(sandbox)) {
        fs::remove_all(entry.path());
    }
    fs::create_directory(sandbox + "/sub");
    for (const fixture_file& f : fixture_files) {
        write_file(sandbox + "/" + f.name, f.content);
    }
    fs::create_hard_link(sandbox + "/b.lev", sandbox + "/b2.lev");
    for (const fixture_link& l : fixture_links) {
        fs::create_symlink(l.target, sandbox + "/" + l.name);
    }
    if (::mkfifo((sandbox + "/pipe").c_str(), 0600) != 0) {
        std::abort();
    }
}

// The fixture names and what each must still be after a save that did not reach it.
bool fixture_name(const std::string& relative) {
    for (const fixture_file& f : fixture_files) {
        if (relative == f.name) {
            return true;
        }
    }
    for (const fixture_link& l : fixture_links) {
        if (relative == l.name) {
            return true;
        }
    }
    return relative == "sub" || relative == "b2.lev" || relative == "pipe";
}

bool is_prefix(const std::string& prefix, const std::string& s) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Saves `name` in the laid-out sandbox and checks every file there.
void check_one_save(const std::string& name, const std::string& opened, uint8_t flags,
                    uint16_t length);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    runtime_init();
    sandbox = fuzz_scratch_directory("bsave");
    fixture_links = {
        {"link.lev", "a.lev"},     {"dangling.lev", "sub/new.lev"},     {"loop.lev", "loop.lev"},
        {"chain.lev", "link.lev"}, {"abs.lev", sandbox + "/sub/c.lev"}, {"into-dir.lev", "sub"},
    };
    start_directory = fs::current_path().string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fuzz_clear_error();
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    const uint16_t length = in.ConsumeIntegralInRange<uint16_t>(0, 600);
    const std::vector<char> rest = in.ConsumeRemainingBytes<char>();
    std::string name(rest.begin(), rest.end());
    if (flags & 1) {
        name = sandbox + "/" + name;
    }
    // The name the system opens ends at the first zero byte; it must stay inside the sandbox.
    const std::string opened = name.substr(0, name.find('\0'));
    if (opened.find("/../") != std::string::npos || is_prefix("../", opened) || opened == ".." ||
        (opened.size() >= 3 && opened.compare(opened.size() - 3, 3, "/..") == 0) ||
        (is_prefix("/", opened) && !is_prefix(sandbox + "/", opened))) {
        return -1;
    }

    if (::chdir(sandbox.c_str()) != 0) {
        std::abort();
    }
    check_one_save(name, opened, flags, length);
    if (::chdir(start_directory.c_str()) != 0) {
        std::abort();
    }
    return 0;
}

namespace {

void check_one_save(const std::string& name, const std::string& opened, uint8_t flags,
                    uint16_t length) {
    lay_out();
    // Each input starts a run of its own: nothing loaded or saved before.
    files.failed_loads.clear();
    files.known_versions.clear();
    if (flags & 2) {
        // d.lev fails to load: a save that replaces it keeps it first.
        sub_bload(vxs_new_txt("d.lev"), 0, 1);
        FUZZ_CHECK(frame.new_error == 54);
        fuzz_clear_error();
    }
    sub_defseg(0x3000, 1);
    for (uint32_t i = 0; i < length; ++i) {
        memory.cmem[0x30000 + i] = static_cast<uint8_t>(i * 7 + 3);
    }
    bytes expected = {0xFD,
                      0x00,
                      0x30,
                      0x00,
                      0x00,
                      static_cast<uint8_t>(length),
                      static_cast<uint8_t>(length >> 8)};
    expected.insert(expected.end(), memory.cmem + 0x30000, memory.cmem + 0x30000 + length);

    vxs* program_name = vxs_new_txt_len(name.data(), int32_t(name.size()));
    sub_bsave(program_name, 0, length);
    vxs_free(program_name);
    const int32_t code = frame.new_error;
    fuzz_clear_error();
    FUZZ_CHECK(code == 0 || code == 64);

    // What the name led to: after a save that worked, a regular file with exactly its bytes.
    std::string target;
    if (code == 0) {
        std::error_code ec;
        target = fs::canonical(opened, ec).string();
        FUZZ_CHECK(!ec && is_prefix(sandbox + "/", target));
        FUZZ_CHECK(fs::is_regular_file(target));
        FUZZ_CHECK(read_file(target) == expected);
    }

    // Every fixture the save did not write is as it was; links stay links to the same place.
    // b.lev and b2.lev are one file with two names: a save through either writes both.
    const bool wrote_b =
        code == 0 && (target == sandbox + "/b.lev" || target == sandbox + "/b2.lev");
    for (const fixture_file& f : fixture_files) {
        const std::string path = sandbox + "/" + f.name;
        const bool written =
            code == 0 && (path == target || (wrote_b && path == sandbox + "/b.lev"));
        if (!written) {
            FUZZ_CHECK(read_file(path) == bytes(f.content, f.content + std::strlen(f.content)));
        }
    }
    FUZZ_CHECK(read_file(sandbox + "/b2.lev") == read_file(sandbox + "/b.lev"));
    FUZZ_CHECK(fs::hard_link_count(sandbox + "/b.lev") == 2);
    for (const fixture_link& l : fixture_links) {
        const fs::path path = sandbox + "/" + l.name;
        FUZZ_CHECK(fs::is_symlink(fs::symlink_status(path)));
        FUZZ_CHECK(fs::read_symlink(path) == l.target);
    }
    FUZZ_CHECK(fs::is_fifo(fs::symlink_status(sandbox + "/pipe")));
    FUZZ_CHECK(fs::is_directory(fs::symlink_status(sandbox + "/sub")));

    // Nothing new but the target, its backup and its damaged copy; no temporary of this save.
    for (const auto& entry : fs::recursive_directory_iterator(sandbox)) {
        const std::string path = entry.path().string();
        const std::string relative = path.substr(sandbox.size() + 1);
        if (fixture_name(relative)) {
            continue;
        }
        FUZZ_CHECK(code == 0 || (flags & 2));
        const bool allowed = path == target || path == target + ".bak" ||
                             is_prefix(target + ".damaged", path) ||
                             is_prefix(sandbox + "/d.lev.damaged", path);
        FUZZ_CHECK(allowed);
    }
}

}  // namespace
