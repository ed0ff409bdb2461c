// The recovery journal of unsaved edits, the thread that brings it to disk, and the editor's
// advisory lock on its level file.
#include "editor/journal.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/base/host.h"
#include "runtime/base/platform.h"
#include "runtime/frame/frame.h"

namespace {

// Brings the journal's writes to disk at most once a second, apart from the program thread: a
// write to the journal only marks it. It sleeps while nothing is unwritten. It lives as long as
// the process (it is never joined: the process may end from any thread at any time), so its state
// is never destroyed.
class journal_syncer {
   public:
    // The journal to bring to disk from now on (-1: none); the syncer takes the descriptor.
    void follow(int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (next_fd_ >= 0) {
            ::close(next_fd_);
        }
        next_fd_ = fd;
        changed_fd_ = true;
        wake_.notify_one();
    }
    // The error of a flush of the journal it follows that failed (0: none so far), taken once.
    int take_failure() {
        std::lock_guard<std::mutex> lock(mutex_);
        const int failure = failure_;
        failure_ = 0;
        return failure;
    }
    // Something was written to the journal it follows.
    void written() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!unwritten_) {
            unwritten_ = true;
            wake_.notify_one();
        }
    }

    static journal_syncer& get() {
        static journal_syncer* const syncer = [] {
            auto* made = new journal_syncer;
            std::thread([made] { made->run(); }).detach();
            return made;
        }();
        return *syncer;
    }

   private:
    void run() {
        int fd = -1;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return unwritten_ || changed_fd_; });
            if (changed_fd_) {
                // Whatever the old journal still held was written before it was let go.
                if (fd >= 0) {
                    lock.unlock();
                    host_in_use().make_durable(fd, true);
                    ::close(fd);
                    lock.lock();
                }
                fd = next_fd_;
                next_fd_ = -1;
                changed_fd_ = false;
                failure_ = 0;
            }
            if (!unwritten_) {
                continue;
            }
            unwritten_ = false;
            lock.unlock();
            const int failure = fd >= 0 ? host_in_use().make_durable(fd, true) : 0;
            lock.lock();
            // A failure of a journal let go meanwhile is no longer of interest.
            if (failure != 0 && !changed_fd_) {
                failure_ = failure;
            }
            // At most one flush a second; a new journal is followed at once.
            wake_.wait_for(lock, std::chrono::seconds(1), [this] { return changed_fd_; });
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    int next_fd_ = -1;
    bool changed_fd_ = false;
    bool unwritten_ = false;
    int failure_ = 0;
};

// The journal of this run and the level file the editor holds.
struct journal_state {
    std::string level_path;      // as the editor names it, relative to its directory
    int journal_fd = -1;         // the journal of the edits since the last load or save
    std::string journal_path;    // its name (LEVELS.unsaved, or a numbered one beside another's)
    off_t first_line_bytes = 0;  // the length of the journal's first line
    int lock_fd = -1;            // the level file, held with a shared lock
    // Set once a write of the journal failed or no journal could be made: the edits from then
    // on to the next save that works go unjournaled, and the journal stays a whole prefix (a
    // save that works still removes it).
    bool given_up = false;
};
journal_state journal;

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Takes a shared lock on the level file as it is now, giving up the one held before.
void hold_level_file() {
    close_fd(journal.lock_fd);
    const int fd = ::open(journal.level_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    journal.lock_fd = fd;
}

int create_exclusive(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                  0666);
}

// Whether a running editor writes the journal at `path` (it holds an exclusive lock on it).
bool journal_in_use(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    const bool in_use = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return in_use;
}

// Gives the journal an earlier run left the first free name LEVELS.unsaved.N.
bool keep_earlier_journal(const std::string& path) {
    for (int32_t n = 1; n < 10000; ++n) {
        const std::string kept = path + "." + std::to_string(n);
        const int err = platform_rename_without_replacing(path.c_str(), kept.c_str());
        if (err == 0) {
            return true;
        }
        if (err != EEXIST) {
            return false;
        }
    }
    return false;
}

// Says once on standard error that the edits of this run are no longer journaled, and why; the
// journal (if any) takes no further line.
void give_up(const std::string& name, const char* doing, int error) {
    journal.given_up = true;
    std::fprintf(stderr,
                 "korel-editor: %s: cannot %s the journal of unsaved edits (%s); the edits to %s "
                 "are no longer journaled until F3 saves them\n",
                 name.c_str(), doing, std::strerror(error), journal.level_path.c_str());
}

// Opens a new journal: LEVELS.unsaved, after the one an earlier run left there is kept under a
// number; beside the journal of another editor that is running, the first free numbered name.
// Each step keeps the error of its own creation: the probes between them change errno.
bool start_journal() {
    const std::string path = journal_name_of(journal.level_path);
    int fd = create_exclusive(path);
    int error = errno;
    std::string name = path;
    if (fd < 0 && error == EEXIST && !journal_in_use(path) && keep_earlier_journal(path)) {
        fd = create_exclusive(path);
        error = errno;
    }
    for (int32_t n = 1; fd < 0 && error == EEXIST && n < 10000; ++n) {
        name = path + "." + std::to_string(n);
        fd = create_exclusive(name);
        error = errno;
    }
    if (fd < 0) {
        give_up(path, "create", error);  // the edits go on without a journal
        return false;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    const std::string first = std::string(journal_first_line_start) + journal.level_path +
                              "; korel-levels recover " + journal.level_path + " " + name + " -o " +
                              journal.level_path + " applies them\n";
    errno = 0;
    if (::write(fd, first.data(), first.size()) != ssize_t(first.size())) {
        // A journal without its whole first line is no journal: it goes.
        error = errno == 0 ? ENOSPC : errno;
        ::unlink(name.c_str());
        ::close(fd);
        give_up(name, "write", error);
        return false;
    }
    journal.journal_fd = fd;
    journal.journal_path = name;
    journal.first_line_bytes = off_t(first.size());
    journal_syncer::get().follow(::dup(fd));
    return true;
}

// Removes the journal of this run, unless its name now leads to another file. Where the
// directory no longer lets it go, it keeps its first line alone: no edit is left unsaved.
void end_journal() {
    if (journal.journal_fd < 0) {
        return;
    }
    struct stat ours = {}, named = {};
    if (::fstat(journal.journal_fd, &ours) == 0 &&
        ::lstat(journal.journal_path.c_str(), &named) == 0 && ours.st_dev == named.st_dev &&
        ours.st_ino == named.st_ino && ::unlink(journal.journal_path.c_str()) != 0) {
        ::ftruncate(journal.journal_fd, journal.first_line_bytes);
    }
    close_fd(journal.journal_fd);
    journal.journal_path.clear();
    journal_syncer::get().follow(-1);
}

// Stops writing the journal of this run and leaves it where it is: its edits were never saved.
void leave_journal() {
    if (journal.journal_fd >= 0) {
        close_fd(journal.journal_fd);
        journal.journal_path.clear();
        journal_syncer::get().follow(-1);
    }
}

}  // namespace

std::string journal_name_of(const std::string& level_path) {
    return level_path + ".unsaved";
}

std::string cell_spelling(int32_t value) {
    if (value == 0) {
        return ".";
    }
    if (value >= 1 && value <= 16) {
        return std::string(1, static_cast<char>('A' + value - 1));
    }
    if (value >= 17 && value <= 63) {
        return std::to_string(value);
    }
    return "[" + std::to_string(value) + "]";
}

std::string cell_place(int32_t level, int32_t column, int32_t row) {
    return "level " + std::to_string(level) + ", column " + std::to_string(column) + ", row " +
           std::to_string(row);
}

std::string cell_change(const std::string& place, int32_t old_value, int32_t new_value) {
    return place + ": " + cell_spelling(old_value) + " -> " + cell_spelling(new_value);
}

std::string journal_line(int32_t level, int32_t column, int32_t row, int32_t old_value,
                         int32_t new_value) {
    return cell_change(cell_place(level, column, row), old_value, new_value);
}

void journal_loaded(const char* level_path) {
    leave_journal();
    journal.level_path = level_path;
    journal.given_up = false;
    hold_level_file();
}

void journal_cell_changed(int32_t level, int32_t column, int32_t row, int16_t old_value,
                          int16_t new_value) {
    if (journal.level_path.empty() || journal.given_up ||
        (journal.journal_fd < 0 && !start_journal())) {
        return;
    }
    if (const int failure = journal_syncer::get().take_failure(); failure != 0) {
        give_up(journal.journal_path, "bring to disk", failure);
        return;
    }
    const std::string text = journal_line(level, column, row, old_value, new_value) + "\n";
    errno = 0;
    const ssize_t wrote = ::write(journal.journal_fd, text.data(), text.size());
    if (wrote != ssize_t(text.size())) {
        // A short write leaves the last line cut, which recover leaves out; nothing follows it.
        give_up(journal.journal_path, "write", errno == 0 ? ENOSPC : errno);
        return;
    }
    journal_syncer::get().written();
}

void journal_saved() {
    if (error_pending() || journal.level_path.empty()) {
        return;
    }
    end_journal();
    journal.given_up = false;
    hold_level_file();
}

void journal_reset() {
    leave_journal();
    close_fd(journal.lock_fd);
    journal = journal_state{};
}

bool journal_written_by_editor(const std::string& path) {
    return journal_in_use(path);
}

bool level_file_held_by_editor(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        struct stat st = {};
        const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                          ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        if (held) {
            return true;
        }
    }
    // The editor's hold is on the file it loaded or saved: once another program replaced that
    // by rename, the editor holds the old one. While it has unsaved edits, the journal it writes
    // beside the file (LEVELS.unsaved, or a numbered one) still tells that it is there.
    const size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string journal =
        journal_name_of(path.substr(slash == std::string::npos ? 0 : slash + 1));
    DIR* listing = ::opendir(directory.empty() ? "/" : directory.c_str());
    if (listing == nullptr) {
        return false;
    }
    bool written = false;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.rfind(journal, 0) != 0 ||
            (name.size() > journal.size() &&
             (name[journal.size()] != '.' || name.size() == journal.size() + 1 ||
              name.find_first_not_of("0123456789", journal.size() + 1) != std::string::npos))) {
            continue;  // neither LEVELS.unsaved nor LEVELS.unsaved.N
        }
        if (journal_in_use(directory + "/" + name)) {
            written = true;
            break;
        }
    }
    ::closedir(listing);
    return written;
}
