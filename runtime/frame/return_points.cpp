// The return-point stack through which the program body calls its internal routine.
#include <cstdlib>

#include "runtime/frame/frame.h"

// Keeps a growable stack of 32-bit return codes in one heap array. A push writes first, then
// doubles the array if that filled it, so the next push finds room; a pop takes the newest code
// off.
void return_point_push(uint32_t code) {
    if (frame_private.return_point == nullptr) {
        error(out_of_stack_space);
        return;
    }
    frame_private.return_point.get()[frame_private.next_return_point] = code;
    ++frame_private.next_return_point;
    if (frame_private.next_return_point == frame_private.return_points) {
        more_return_points();
    }
}

int32_t return_point_pop() {
    if (frame_private.next_return_point == 0) {
        error(return_without_gosub);
        return -1;
    }
    --frame_private.next_return_point;
    const uint32_t code = frame_private.return_point.get()[frame_private.next_return_point];
    // The entry is already off the stack here, even when its code is refused.
    if (code > 1) {
        error(return_without_gosub);
        return -1;
    }
    return static_cast<int32_t>(code);
}

void more_return_points() {
    // From 2147483648 up, doubling wraps in 32 bits: 2147483648 * 2 gives 0.
    if (frame_private.return_points > 2147483647u) {
        error(out_of_stack_space);
        return;
    }
    const uint32_t doubled = frame_private.return_points * 2;
    void* grown =
        std::realloc(frame_private.return_point.get(), size_t{doubled} * sizeof(uint32_t));
    if (grown == nullptr) {
        error(out_of_stack_space);  // critical: the process ends with its box
        return;
    }
    // realloc has already disposed of the old block, so the owner lets go of it without freeing it
    // again.
    frame_private.return_point.release();
    frame_private.return_point.reset(static_cast<uint32_t*>(grown));
    frame_private.return_points = doubled;
}
