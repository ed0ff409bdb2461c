// The presents' ceiling: at most two within any 1/max_fps s, and max_fps a second over a stream.
// Plain arithmetic on the times given, no clock read here.
#include <algorithm>

#include "runtime/screen/screen.h"

namespace {

present_ceiling::clock::duration interval_of(double max_fps) {
    return std::chrono::duration_cast<present_ceiling::clock::duration>(
        std::chrono::duration<double>(1.0 / max_fps));
}

}  // namespace

present_ceiling::clock::time_point present_ceiling::earliest(double max_fps) const {
    return spent_until - interval_of(max_fps);
}

void present_ceiling::presented(clock::time_point at, double max_fps) {
    spent_until = std::max(spent_until, at) + interval_of(max_fps);
}
