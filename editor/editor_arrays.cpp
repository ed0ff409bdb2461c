// The editor's three arrays, placed once at its start in the order it declares them.
#include "editor/editor.h"
#include "runtime/memory/memory.h"

array_descriptor* __ARRAY_SINGLE_SPRITES = nullptr;
array_descriptor* __ARRAY_INTEGER_LEVELS = nullptr;
array_descriptor* __ARRAY_SINGLE_DEFSPR = nullptr;

namespace {

// A reset of emulated memory takes the arrays with it.
void forget_editor_arrays() {
    __ARRAY_SINGLE_SPRITES = nullptr;
    __ARRAY_INTEGER_LEVELS = nullptr;
    __ARRAY_SINGLE_DEFSPR = nullptr;
}

// Installed once, as the program loads, before any thread runs: every program that places the
// arrays (the editor, korel-levels, the tests, the fuzz target) links this file, and a reset of
// memory on any thread then finds the hook in place without anyone writing it meanwhile.
const bool hooks_installed = [] {
    memory_install_hooks({forget_editor_arrays});
    return true;
}();

}  // namespace

void place_editor_arrays() {
    if (__ARRAY_SINGLE_SPRITES == nullptr) {
        const array_bounds bounds[] = {{0, 32}, {0, 63}};
        __ARRAY_SINGLE_SPRITES = array_place_cmem(2, bounds, 4);
    }
    if (__ARRAY_INTEGER_LEVELS == nullptr) {
        const array_bounds bounds[] = {{0, 60}, {0, 16}, {0, 12}};
        __ARRAY_INTEGER_LEVELS = array_place_cmem(3, bounds, 2);
    }
    if (__ARRAY_SINGLE_DEFSPR == nullptr) {
        const array_bounds bounds[] = {{0, 32}};
        __ARRAY_SINGLE_DEFSPR = array_place_static(1, bounds, 4);
    }
}
