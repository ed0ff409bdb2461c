// The pieces that talk to the operating system, with no window system: the executable's path,
// the current directory and standard error.
#pragma once

#include <string>

#include <sys/types.h>

// The full path of the running executable (empty, with errno set, when the system does not tell).
std::string platform_executable_path();
// The current directory, and changing it; false when the directory cannot be entered.
std::string platform_current_directory();
bool platform_change_directory(const std::string& directory);

// Writes `length` bytes to standard error without waiting: whatever a full pipe does not take at
// once is dropped.
void platform_write_error_output(const char* text, size_t length);
