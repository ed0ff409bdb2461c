// The browser page's way to recover the edits an earlier run left unsaved: `recover` on the level
// file and its journal in the editor's folder (the current directory), before the editor starts
// there. Its messages go to standard error, which the page shows.
#include <cerrno>

#include "levels/commands.h"

extern "C" __attribute__((used, visibility("default"))) int korel_page_recover() {
    return levels::command_recover({"Korel.lev", "-o", "Korel.lev"});
}

#if defined(__EMSCRIPTEN__)
// The browser's system has no anonymous memory files, which only the reading of standard input
// needs: the page never asks for that, and a call says the system cannot.
extern "C" int memfd_create(const char*, unsigned int) {
    errno = ENOSYS;
    return -1;
}
#endif
