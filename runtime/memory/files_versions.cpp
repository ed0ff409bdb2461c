// What this run knows of the memory-image files it loaded and saved: each file's identity, size
// and a hash of its bytes as the run last saw them, so that a save can tell when another program
// has changed the file since and keep that version first.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/memory/files.h"

namespace {

// A file larger than this is known by its identity alone: reading it whole on every save would
// hold the program up.
constexpr off_t hashed_size_limit = 16 * 1024 * 1024;

// FNV-1a over the bytes: change detection, not protection against a forger.
constexpr uint64_t hash_start = 14695981039346656037ull;
uint64_t hash_bytes(uint64_t hash, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}

// The full path that names the file at `path`: every link resolved, or for a file that is not
// there the resolved directory and the name.
std::string version_key(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        real = ::realpath(directory_of(path).c_str(), nullptr);
        if (real == nullptr) {
            return {};
        }
        std::string key = std::string(real) + "/" + file_name_of(path);
        std::free(real);
        return key;
    }
    std::string key = real;
    std::free(real);
    return key;
}

// The identity, size and time of the file `st` describes, as a version that exists.
void note_identity(const struct stat& st, file_version& version) {
    version.exists = true;
    version.device = st.st_dev;
    version.inode = st.st_ino;
    version.size = st.st_size;
    version.modified_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

// Reads `fd` to its end into `hash`, and onto `bytes` when asked for. False on a read error, or
// when `bytes` would pass the hashed limit (they are then cleared).
bool hash_contents(int fd, uint64_t& hash, std::vector<uint8_t>* bytes) {
    uint8_t chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        hash = hash_bytes(hash, chunk, static_cast<size_t>(n));
        if (bytes != nullptr) {
            bytes->insert(bytes->end(), chunk, chunk + n);
            if (bytes->size() > static_cast<size_t>(hashed_size_limit)) {
                bytes->clear();
                return false;
            }
        }
    }
}

}  // namespace

file_version read_version(const std::string& path) {
    file_version now;
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st = {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        now.exists = errno != ENOENT;  // a file we may not read is there all the same
        return now;
    }
    note_identity(st, now);
    uint64_t hash = hash_start;
    if (!S_ISREG(st.st_mode) || st.st_size > hashed_size_limit ||
        !hash_contents(fd.get(), hash, nullptr)) {
        return now;
    }
    now.hashed = true;
    now.hash = hash;
    return now;
}

bool same_version(const file_version& a, const file_version& b) {
    if (a.exists != b.exists) {
        return false;
    }
    if (!a.exists) {
        return true;
    }
    if (a.hashed && b.hashed) {
        return a.size == b.size && a.hash == b.hash;
    }
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified_ns == b.modified_ns;
}

namespace {

void remember(const std::string& key, const file_version& version) {
    if (key.empty()) {
        return;
    }
    std::vector<known_file>& known = files.known_versions;
    const auto at = std::find_if(known.begin(), known.end(),
                                 [&](const known_file& k) { return k.path == key; });
    if (at != known.end()) {
        at->version = version;
    } else {
        known.push_back({key, version});
    }
}

}  // namespace

void note_version_seen(const std::string& path) {
    remember(version_key(path), read_version(path));
}

void note_version_saved(const std::string& path, const uint8_t* header, size_t header_length,
                        const uint8_t* data, size_t length) {
    file_version version = read_version(path);
    if (!version.hashed && version.exists) {
        // A file too large to read again is known by the bytes just written.
        version.hash = hash_bytes(hash_bytes(hash_start, header, header_length), data, length);
    }
    remember(version_key(path), version);
}

bool changed_since_seen(const std::string& path) {
    const std::string key = version_key(path);
    const std::vector<known_file>& known = files.known_versions;
    const auto at = std::find_if(known.begin(), known.end(),
                                 [&](const known_file& k) { return k.path == key; });
    if (key.empty() || at == known.end()) {
        return false;  // never loaded nor saved in this run: nothing to compare with
    }
    const file_version now = read_version(path);
    return now.exists && !same_version(now, at->version);
}

outside_file read_outside_file(const char* path) {
    outside_file file;
    file.target = save_target_path(path);
    if (file.target.empty()) {
        return file;
    }
    unique_fd fd(::open(file.target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st = {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        file.exists = errno != ENOENT;
        return file;
    }
    file.exists = true;
    file.regular = S_ISREG(st.st_mode);
    note_identity(st, file.version);
    // The version is what was read, even where the file grows or shrinks meanwhile: the save
    // that follows compares the file with exactly these bytes.
    uint64_t hash = hash_start;
    if (!file.regular || st.st_size > hashed_size_limit ||
        !hash_contents(fd.get(), hash, &file.bytes)) {
        return file;
    }
    file.whole = true;
    file.version.size = static_cast<int64_t>(file.bytes.size());
    file.version.hashed = true;
    file.version.hash = hash;
    return file;
}

bool settle_outside_file(const outside_file& file, outside_keep keep) {
    if (!file.exists) {
        return true;
    }
    if (keep == outside_keep::kept_as_changed && !keep_changed_copy(file.target)) {
        return false;
    }
    if (keep == outside_keep::kept_as_damaged && !keep_damaged_copy(file.target)) {
        return false;
    }
    // Taken in whole, the version no longer counts as one that failed to load.
    if (keep == outside_keep::taken_in) {
        note_load_result(file.target.c_str(), true);
    }
    remember(version_key(file.target), file.version);
    return true;
}
