// The output and input page selection and the off-screen surfaces the program makes, copies and
// frees.
#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/base/error.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_internal.h"

// Programs name a surface by the negative of its slot in screen.img, and these functions turn such
// handles into the current output and input pages or into new, copied and freed surfaces. Each
// does nothing while an error is pending, except the two queries. Slots 0 and 1 are reserved by
// screen_init, so -1 can report failure without naming a surface.
int32_t func__dest() {
    return -screen.write_page_index;
}

void sub__dest(int32_t handle) {
    if (error_pending()) {
        return;
    }
    const int32_t slot = slot_of_handle(handle, invalid_handle);
    if (slot == 0) {
        return;
    }
    // Pointer and index describe the same page and must change together: drawing state is read
    // through one, handles are made from the other.
    screen.write_page = &screen.img[slot];
    screen.write_page_index = slot;
}

int32_t func__source() {
    return -screen.read_page_index;
}

void sub__source(int32_t handle) {
    if (error_pending()) {
        return;
    }
    const int32_t slot = slot_of_handle(handle, invalid_handle);
    if (slot == 0) {
        return;
    }
    screen.read_page = &screen.img[slot];
    screen.read_page_index = slot;
}

int32_t func__newimage(int32_t w, int32_t h, int32_t mode, int32_t passed) {
    if (error_pending()) {
        return 0;
    }
    if (w < 1 || h < 1) {
        error(illegal_function_call);
        return 0;
    }
    // Bit 0 of passed tells whether the mode argument was given; without it the output page's mode
    // is used.
    const bool mode_given = passed & 1;
    const img_struct* dest = screen.write_page;
    if (!mode_given) {
        mode = dest->mode;
    } else if (!(mode == 0 || mode == 1 || mode == 2 || (mode >= 7 && mode <= 13) || mode == 32 ||
                 mode == 256)) {
        error(illegal_function_call);
        return 0;
    }
    const int32_t i = imgnew(w, h, mode);
    // Failing to get a surface gives -1 and raises no error here, whereas bad arguments raise one
    // and give 0.
    if (i == 0) {
        return -1;
    }
    if (!mode_given) {
        // Made in the output page's likeness: its colours, palette, font and painting settings.
        img_struct* s = &screen.img[i];
        // Modes without a palette have a null pointer here, so the 256 entries are copied only
        // when both sides have them.
        if (s->palette != nullptr && dest->palette != nullptr) {
            std::copy(dest->palette, dest->palette + 256, s->palette);
        }
        selectfont(static_cast<int32_t>(dest->font), s);
        s->color = dest->color;
        s->background_color = dest->background_color;
        s->clear_color = dest->clear_color;
        s->no_blend = dest->no_blend;
        s->printmode = dest->printmode;
    }
    return -i;
}

int32_t func__copyimage(int32_t handle, int32_t mode, int32_t passed) {
    if (error_pending()) {
        return 0;
    }
    const int32_t from = slot_of_handle(handle, invalid_handle);
    if (from == 0) {
        return 0;
    }
    // A mode may be given only to confirm the source's own; no conversion is done.
    if ((passed & 1) && mode != screen.img[from].mode) {
        error(illegal_function_call);
        return -1;
    }
    const img_struct& source = screen.img[from];
    const size_t bytes = static_cast<size_t>(source.width) * source.height * source.bytes_per_pixel;
    // Both buffers are obtained before a slot is taken, so a failure up to that point only has to
    // delete them. A null palette is a failure only if the source has one.
    uint8_t* data = new (std::nothrow) uint8_t[bytes];
    uint32_t* palette = source.palette ? new (std::nothrow) uint32_t[256] : nullptr;
    if (data == nullptr || (source.palette != nullptr && palette == nullptr)) {
        delete[] data;
        delete[] palette;
        return -1;
    }
    const int32_t i = newimg();
    if (i == 0) {
        delete[] data;
        delete[] palette;
        return -1;
    }
    img_struct& copy = screen.img[i];
    // The struct copy also brings the source's data, palette and lock pointers. Each is replaced
    // or cleared below, since otherwise two surfaces would share one buffer and freeing either
    // would hurt the other.
    copy = screen.img[from];
    copy.mem_lock = nullptr;
    copy.mem_lock_serial = 0;
    // A copy of a screen page is an ordinary surface, which sub__freeimage accepts. Palette
    // ownership returns only with the copy's own palette.
    copy.flags &= ~(FLAG_SCREEN_PAGE | FLAG_OWNS_PALETTE);
    std::memcpy(data, source.data, bytes);
    copy.data = data;
    // Set even when the source did not own its pixels, as with pages framed in emulated memory,
    // because this buffer was allocated here.
    copy.flags |= FLAG_OWNS_DATA;
    if (palette != nullptr) {
        std::copy(source.palette, source.palette + 256, palette);
        copy.palette = palette;
        copy.flags |= FLAG_OWNS_PALETTE;
    }
    return -i;
}

void sub__freeimage(int32_t handle, int32_t passed) {
    if (error_pending()) {
        return;
    }
    // Without a handle the current output page is the one to free.
    int32_t slot = screen.write_page_index;
    if (passed & 1) {
        if (handle >= 0) {
            error(illegal_function_call);
            return;
        }
        slot = slot_of_handle(handle, invalid_handle);
        if (slot == 0) {
            return;
        }
    }
    img_struct* s = &screen.img[slot];
    // Covers a program's own surface too while SCREEN is using it as page 0; free_screen_pages
    // clears the flag once another screen replaces it.
    if (s->flags & FLAG_SCREEN_PAGE) {
        error(illegal_function_call);
        return;
    }
    // Output and input fall back to the visible page rather than to a freed slot.
    if (s == screen.write_page) {
        screen.write_page = screen.display_page;
        screen.write_page_index = screen.display_page_index;
    }
    if (s == screen.read_page) {
        screen.read_page = screen.display_page;
        screen.read_page_index = screen.display_page_index;
    }
    // Comes last, after both page pointers have left the slot.
    free_surface(slot);
}
