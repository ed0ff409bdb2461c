// The presents' ceiling: one present in any 1/max_fps s.
// Plain arithmetic on the times given, no clock read here.
#include "runtime/screen/screen.h"

namespace {

present_ceiling::clock::duration interval_of(double max_fps) {
    return std::chrono::duration_cast<present_ceiling::clock::duration>(
        std::chrono::duration<double>(1.0 / max_fps));
}

}  // namespace

present_ceiling::clock::time_point present_ceiling::earliest(double) const {
    return spent_until;
}

void present_ceiling::presented(clock::time_point at, double max_fps) {
    spent_until = at + interval_of(max_fps);
}
