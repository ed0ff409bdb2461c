// The pieces that talk to the operating system, with no window system: the executable's path,
// the current directory, standard error, and the file operations whose form differs from one
// system to another. Each system's forms live in a file of their own, chosen as the program is
// built: `platform_linux.cpp` where the kernel offers its own calls, `platform_portable.cpp`
// (plain POSIX) elsewhere, such as in a browser.
#pragma once

#include <string>

#include <sys/types.h>

// The full path of the running executable (empty, with errno set, when the system does not tell).
// The portable form takes it from the environment variable KOREL_PROGRAM, which whoever starts
// the program there sets to the path it gave it.
std::string platform_executable_path();
// The current directory, and changing it; false when the directory cannot be entered.
std::string platform_current_directory();
bool platform_change_directory(const std::string& directory);

// Writes `length` bytes to standard error without waiting: whatever a full pipe does not take at
// once is dropped.
void platform_write_error_output(const char* text, size_t length);

// Gives the file `from` the name `to` unless something already has that name: 0, or the errno of
// the failure (EEXIST when the name is taken; `from` then keeps its name).
int platform_rename_without_replacing(const char* from, const char* to);

// Copies `length` bytes at `offset` of the file `from` to the same place of the file `to`:
// 0, or the errno of the failure. A source that ends early ends the copy without error.
int platform_copy_range(int from, int to, off_t offset, off_t length);
// The same copy through a buffer of this process, which every system can do: the whole copy
// where the system has no copy of its own, the rest of it where the system's copy gives up.
int platform_copy_through_buffer(int from, int to, off_t offset, off_t length);

// The next part of `fd` that holds data, at or after `at`: its start in `data` and its end (the
// next hole, or `size`) in `end`; false when only a hole is left. A system that does not tell
// where the holes are gives all the rest as data.
bool platform_next_data(int fd, off_t at, off_t size, off_t& data, off_t& end);
