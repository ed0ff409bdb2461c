// The server and the driver of the browser tests as child processes.
#include "tests/web/page_driver.h"

#include <csignal>
#include <cstring>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace web_test {

// Closing the pipes first gives the child the end of its input. The wait then blocks until it has
// exited, so no zombie stays behind.
child_process::~child_process() {
    if (to_ != nullptr) {
        std::fclose(to_);
    }
    if (from_ != nullptr) {
        std::fclose(from_);
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool child_process::start(const char* const* argv) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) {
        return false;
    }
    pid_ = ::fork();
    // The child must drop its copy of in[1], or its own standard input would never reach an end.
    // _exit leaves the stdio buffers copied from the parent unflushed.
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        ::execvp(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
    return pid_ > 0 && to_ != nullptr && from_ != nullptr;
}

// A last line without a newline still counts: "ab" and then the end gives true with "ab", and the
// next call gives false.
bool child_process::read_line(std::string& line) {
    line.clear();
    for (int c; (c = std::fgetc(from_)) != EOF;) {
        if (c == '\n') {
            return true;
        }
        line += static_cast<char>(c);
    }
    return !line.empty();
}

// The flush matters: a command left in the buffer would never reach the child, and send would wait
// for its answer forever.
bool child_process::write_line(const std::string& line) {
    return std::fputs((line + "\n").c_str(), to_) >= 0 && std::fflush(to_) == 0;
}

page_driver::page_driver() {
    const std::string web = KOREL_WEB_BUILD_DIR;
    const std::string serve = std::string(KOREL_SOURCE_DIR) + "/runtime/web/serve.py";
    const char* const server_argv[] = {"python3", serve.c_str(), web.c_str(), "0", nullptr};
    std::string line;
    if (!server_.start(server_argv) || !server_.read_line(line)) {
        return;
    }
    // "The editor is at http://127.0.0.1:PORT/"
    const size_t at = line.find("http://");
    if (at == std::string::npos) {
        return;
    }
    // Everything from the match to the line's end is taken, so the address must come last on it.
    address_ = line.substr(at);
    const std::string drive = std::string(KOREL_SOURCE_DIR) + "/tests/web/drive.mjs";
    const std::string modules = web + "/test-driver/node_modules";
    const char* const driver_argv[] = {"node", drive.c_str(), modules.c_str(), address_.c_str(),
                                       nullptr};
    ready_ = driver_.start(driver_argv);
}

// Answers pair with commands by order alone, so a command must not contain a newline.
std::string page_driver::send(const std::string& command) {
    std::string answer;
    if (!driver_.write_line(command) || !driver_.read_line(answer)) {
        return "error the driver has gone";
    }
    return answer;
}

// A failed check does not stop the test. "ok running" gives "running", a bare "ok" gives "".
std::string page_driver::must(const std::string& command) {
    const std::string answer = send(command);
    EXPECT_EQ(answer.rfind("ok", 0), 0u) << command << ": " << answer;
    return answer.size() > 3 ? answer.substr(3) : "";
}

}  // namespace web_test
