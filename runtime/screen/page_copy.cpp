// PCOPY: one surface's memory onto another of the same shape.
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_internal.h"

void sub_pcopy(int32_t source, int32_t destination) {
    if (error_pending()) {
        return;
    }
    const img_struct* from = surface_of_handle(source, 5);
    if (from == nullptr) {
        return;
    }
    img_struct* to = surface_of_handle(destination, 5);
    if (to == nullptr || to == from) {
        return;
    }
    // A page may take the pixels of one with fewer colours, never of one with more.
    if (from->bytes_per_pixel != to->bytes_per_pixel || from->width != to->width ||
        from->height != to->height ||
        (from->bytes_per_pixel == 1 && from->pixel_mask > to->pixel_mask)) {
        error(illegal_function_call);
        return;
    }
    std::memmove(to->data, from->data,
                 static_cast<size_t>(from->width) * from->height * from->bytes_per_pixel);
}
