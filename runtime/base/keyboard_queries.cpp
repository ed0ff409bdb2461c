// The lock-key and held-key queries that the window backend installs, and their answers when
// there is no window: every lock off, no key held.
#include "runtime/base/platform.h"

namespace {

platform_keyboard_queries installed;

}  // namespace

void platform_install_keyboard_queries(const platform_keyboard_queries& queries) {
    installed = queries;
}

platform_lock_states platform_lock_states_now() {
    return installed.lock_states != nullptr ? installed.lock_states() : platform_lock_states{};
}

platform_held_keys platform_held_keys_now() {
    return installed.held_keys != nullptr ? installed.held_keys() : platform_held_keys{};
}
