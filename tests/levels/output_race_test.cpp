// The writers' lock seen from the tool: a command that reads the level file and writes it again
// (recover into the file itself), with another writer's save falling between its read and its
// write, keeps the other version; an output into a pipe holds no other writer up.
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/journal.h"
#include "tests/levels/levels_support.h"
#include "tests/support/wait_for.h"

namespace {

using namespace levels_test;
namespace fs = std::filesystem;

class OutputRace : public SampleFiles {};

// Runs the tool with `args` in the sample folder, traced; `meanwhile` runs while the tool waits
// at the entry of its first flock on a directory. Returns the tool's wait status.
int tool_stopped_at_the_lock(const fs::path& dir, const std::vector<std::string>& args,
                             const std::function<void()>& meanwhile) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) {
            _exit(120);
        }
        std::vector<char*> argv = {const_cast<char*>(KOREL_LEVELS_PATH)};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        execv(argv[0], argv.data());
        _exit(121);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    bool entering = true;
    for (;;) {
        ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
        if (waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) {
            return status;
        }
        if (!WIFSTOPPED(status) || WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            continue;
        }
        user_regs_struct regs = {};
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        if (entering && regs.orig_rax == SYS_flock) {
            std::error_code error;
            const fs::path locked = fs::read_symlink(
                "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(regs.rdi), error);
            if (!error && fs::is_directory(locked)) {
                meanwhile();
                ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
                waitpid(pid, &status, 0);
                return status;
            }
        }
        entering = !entering;
    }
}

TEST_F(OutputRace, a_version_saved_between_the_tools_read_and_its_write_is_kept) {
    const bytes before = read_bytes(at("Korel.lev"));
    const std::string was =
        levels::cell_spelling(before[7 + 2 * levels::value_index(1, 2, 2)] |
                              before[8 + 2 * levels::value_index(1, 2, 2)] << 8);
    write_text(at("Korel.lev.unsaved"),
               std::string(journal_first_line_start) +
                   "Korel.lev; korel-levels recover Korel.lev Korel.lev.unsaved -o Korel.lev "
                   "applies them\nlevel 1, column 2, row 2: " +
                   was + " -> " + (was == "A" ? "B" : "A") + "\n");
    bytes saved_meanwhile = before;
    set_value(saved_meanwhile, 9, 5, 5, 40);
    const int status =
        tool_stopped_at_the_lock(dir, {"recover", "Korel.lev", "-o", "Korel.lev"}, [&] {
            write_bytes(at("other.lev"), saved_meanwhile);
            fs::rename(at("other.lev"), at("Korel.lev"));
        });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    bytes recovered = before;
    set_value(recovered, 1, 2, 2, was == "A" ? 2 : 1);
    EXPECT_EQ(read_bytes(at("Korel.lev")), recovered);
    EXPECT_EQ(read_bytes(at("Korel.lev.changed")), saved_meanwhile);
}

// An output into a pipe whose reader is slow holds no other writer of the folder up: the level
// file is saved while the dump still waits for its reader.
TEST_F(OutputRace, an_output_into_a_slow_pipe_does_not_hold_the_folder) {
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    const int reader = open(at("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 4096), 0);  // the dump's text fills it at once
    const pid_t dump = fork();
    if (dump == 0) {
        _exit(run_tool(dir, {"dump", "Korel.lev", "-o", "pipe"}).status);
    }
    // The dump waits for the reader once the pipe is full.
    ASSERT_TRUE(test_support::wait_for([&] {
        int queued = 0;
        return ioctl(reader, FIONREAD, &queued) == 0 && queued >= 4096;
    }));
    write_text(at("levels.txt"), tool({"dump", "Korel.lev"}).out);
    EXPECT_EQ(tool({"load", "levels.txt", "-o", "Korel.lev"}).status, 0);
    fcntl(reader, F_SETFL, 0);
    char chunk[4096];
    while (read(reader, chunk, sizeof chunk) > 0) {
    }
    close(reader);
    int status = 0;
    ASSERT_EQ(waitpid(dump, &status, 0), dump);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
