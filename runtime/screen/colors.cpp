// COLOR and PALETTE: the output page's colours and palette entries, by mode.
#include "runtime/base/error.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_internal.h"

namespace {

// A value given as 6 bits per component, 0x00BBGGRR, as a palette entry; 63 becomes full 255.
uint32_t colour_from_bgr6(uint32_t value) {
    // Alpha is set to opaque here, as the loop fills only the three lower bytes.
    uint32_t entry = 0xFF000000u;
    for (int32_t k = 0; k < 3; ++k) {
        const uint32_t c = (value >> (8 * k)) & 0xFF;
        // 63 needs its own case because 63 * 256 / 63 is 256, which would spill into the next
        // component; 32 gives 8192 / 63 = 130.
        const uint32_t full = c == 63 ? 255 : c * 256 / 63;
        // The component order is reversed: red, the lowest byte of the value, moves to bits 16 to
        // 23, so 0x0000003F becomes 0xFFFF0000.
        entry |= full << (8 * (2 - k));
    }
    return entry;
}

// Each of the three low bytes may be at most 63 and the top byte must be 0, so 0x40 fails, and so
// does a negative number cast to unsigned.
bool bgr6_in_range(uint32_t value) {
    return (value & ~0x003F3F3Fu) == 0;
}

}  // namespace

// Bits 1, 2 and 4 of `passed` tell which arguments were given. Mode 1 is handled wholly inside the
// first switch; the other modes only set their limits there, and share the check and the storing
// below it.
void vxg_sub_color(uint32_t fg, uint32_t bg, uint32_t border, int32_t passed) {
    (void)border;
    if (error_pending() || passed == 0) {
        return;
    }
    img_struct* s = screen.write_page;
    const bool has_fg = passed & 1, has_bg = passed & 2, has_border = passed & 4;
    const uint32_t* standard = screen.palette_256;
    // Ranges of the first and second argument; a border argument is refused outside text mode.
    uint32_t fg_max = 15, bg_max = 15;
    switch (s->mode) {
        case 0:
            fg_max = 31;
            break;
        case 1:
            // The screen background comes first and stays even when a later argument fails.
            if (has_fg) {
                if (fg > 15) {
                    error(illegal_function_call);
                    return;
                }
                s->palette[0] = standard[fg];
            }
            if (has_bg) {
                // Only the parity of the second argument counts and no value is refused: 4 selects
                // standard colours 2, 4 and 6, and 5 selects 3, 5 and 7.
                const bool odd = bg & 1;
                s->palette[1] = standard[odd ? 3 : 2];
                s->palette[2] = standard[odd ? 5 : 4];
                s->palette[3] = standard[odd ? 7 : 6];
            }
            if (has_border) {
                error(illegal_function_call);
            }
            return;
        case 2:
            fg_max = 1;
            break;
        case 9:
            bg_max = 63;
            break;
        case 10:
            fg_max = 3;
            bg_max = 8;
            break;
        case 11:
            fg_max = 1;
            bg_max = 1;
            break;
        case 13:
        case 256:
            fg_max = 255;
            bg_max = 255;
            break;
        case 32:
            fg_max = 0xFFFFFFFFu;
            bg_max = 0xFFFFFFFFu;
            break;
        default:
            break;
    }
    // Both arguments are checked before either is stored, so outside mode 1 a bad background
    // leaves the foreground unchanged too.
    if ((has_fg && fg > fg_max) || (has_bg && bg > bg_max) || (has_border && s->mode != 0)) {
        error(illegal_function_call);
        return;
    }
    if (has_fg) {
        s->color = fg;
    }
    if (!has_bg) {
        return;
    }
    switch (s->mode) {
        case 0:
            // Values 8 to 15 are accepted but folded onto 0 to 7: 12 is stored as 4.
            s->background_color = bg & 7;
            break;
        case 2:
        case 7:
        case 8:
            // The background is palette entry 0: the whole screen changes colour at once.
            s->palette[0] = standard[bg];
            break;
        case 9:
            s->palette[0] = screen.palette_64[bg];
            break;
        case 10:
            // Not a colour but a column of the converter's blink table, hence the limit of 8. The
            // converter rewrites entries 0 to 3 from entries 4 to 7 on each conversion, so a
            // colour put in entry 0 would be lost.
            s->palette[4] = bg;
            break;
        default:
            s->background_color = bg;
            break;
    }
}

void vxg_palette(int32_t attribute, int32_t colour, int32_t passed) {
    if (error_pending()) {
        return;
    }
    img_struct* s = screen.write_page;
    if (passed == 0) {
        restorepalette(s);
        return;
    }
    if (s->mode == 32 || s->palette == nullptr) {
        error(illegal_function_call);
        return;
    }
    // Only the low byte of the attribute counts, so 257 acts as 1; the mode's own limit is checked
    // after the switch.
    const uint32_t a = static_cast<uint32_t>(attribute) & 0xFF;
    const uint32_t c = static_cast<uint32_t>(colour);
    uint32_t a_max = 15;
    uint32_t entry = 0;
    bool ok = true;
    switch (s->mode) {
        case 0:
        case 9:
            ok = c <= 63;
            // The lookup happens only for a value in range, since the refusal comes after the
            // switch and an unchecked index would read past the table.
            entry = ok ? screen.palette_64[c] : 0;
            break;
        case 2:
            a_max = 1;
            [[fallthrough]];
        case 1:
        case 7:
        case 8:
            ok = c <= 15;
            entry = ok ? screen.palette_256[c] : 0;
            break;
        case 10:
            a_max = 3;
            ok = c <= 8;
            entry = c;
            break;
        case 11:
            a_max = 1;
            [[fallthrough]];
        case 12:
            ok = bgr6_in_range(c);
            // The conversion runs even for a value out of range; its result is then dropped by the
            // check below.
            entry = colour_from_bgr6(c);
            break;
        default:  // 13 and 256: every attribute
            a_max = 255;
            ok = bgr6_in_range(c);
            entry = colour_from_bgr6(c);
            break;
    }
    if (!ok || a > a_max) {
        error(illegal_function_call);
        return;
    }
    if (s->mode == 10) {
        // Attributes 0 to 3 land in entries 4 to 7, which hold the blink table columns; the
        // colours shown are derived from them.
        s->palette[4 + a] = entry;
    } else {
        s->palette[a] = entry;
    }
}
