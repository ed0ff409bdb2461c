// The millisecond clock `GetTicks`, counted from the start of the process (or its restart at
// start-up).
#include <atomic>
#include <chrono>
#include <cmath>

#include "runtime/base/error.h"
#include "runtime/base/platform.h"

namespace {

using ticks_clock = std::chrono::steady_clock;

std::atomic<ticks_clock::rep> ticks_origin{ticks_clock::now().time_since_epoch().count()};

}  // namespace

void start_ticks() {
    ticks_origin.store(ticks_clock::now().time_since_epoch().count());
}

int64_t GetTicks() {
    const ticks_clock::duration since_start{ticks_clock::now().time_since_epoch().count() -
                                            ticks_origin.load()};
    const double ms = std::chrono::duration<double, std::milli>(since_start).count();
    return static_cast<int64_t>(std::llround(ms));
}
