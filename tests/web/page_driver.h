// The editor's page served and driven in headless chromium, for the browser tests: the build's
// folder served with the isolation headers on a free port, and the driver (drive.mjs) that takes
// one command a line and answers each.
#pragma once

#include <cstdio>
#include <string>

#include <sys/types.h>

namespace web_test {

// A child process with its standard input and output on pipes.
class child_process {
   public:
    child_process() = default;
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    // Starts `argv`; false when it cannot be started.
    bool start(const char* const* argv);
    // One line of its output without the newline; false at its end.
    bool read_line(std::string& line);
    bool write_line(const std::string& line);
    bool running() const { return pid_ > 0; }

   private:
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

class page_driver {
   public:
    // Serves the browser build and starts the driver; `ready()` says whether both run.
    page_driver();
    bool ready() const { return ready_; }
    const std::string& address() const { return address_; }

    // Sends a command and returns the driver's answer ("ok ...", "error ...").
    std::string send(const std::string& command);
    // Sends a command that must succeed and returns its value (after "ok ").
    std::string must(const std::string& command);

   private:
    child_process server_;
    child_process driver_;
    std::string address_;
    bool ready_ = false;
};

}  // namespace web_test
