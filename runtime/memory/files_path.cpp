// Turning a program's file name into the name the operating system opens.
#include "runtime/memory/memory.h"
#include "runtime/strings/strings.h"

namespace {

constexpr char native_separator = '/';

}  // namespace

const char* filepath_fix_directory(const vxs* name) {
    // The name ends at its first zero byte, as it does for the operating system.
    std::vector<char>& path = files.path_buffer;
    path.clear();
    for (int32_t i = 0; i < name->length && name->data[i] != 0; ++i) {
        const char c = static_cast<char>(name->data[i]);
        path.push_back(c == '/' ? native_separator : c);
    }
    path.push_back('\0');
    return path.data();
}
