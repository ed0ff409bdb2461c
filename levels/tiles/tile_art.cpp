// One slot's image drawn as the editor's PUT draws it, and packed as the editor's GET packs it,
// on a page of the runtime in the sheet's mode.
#include "levels/tiles/tile_art.h"

#include <cstring>

#include "editor/editor.h"
#include "runtime/frame/frame.h"
#include "runtime/graphics/graphics.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"

namespace levels {

namespace {

// Turns slots of the runtime's SPRITES array into colour indices and back by letting the runtime's
// own PUT and GET do the work on the write page. `tile_page_open` has to run first, since it sets
// the mode and places the array whose address the slot functions use. `draw_slot` and `pack_slot`
// share the page's top left 16 x 16 corner as scratch space, so each overwrites what the last call
// left there. `pack_sheet` maps the whole picture to indices before it changes any slot.
uint64_t slot_address(int32_t k) {
    return static_cast<uint64_t>(__ARRAY_SINGLE_SPRITES->data_start) +
           static_cast<uint64_t>(slot_bytes) * k;
}

// The view an element SPRITES(0, k) gives GET and PUT: from slot k to the array's end.
byte_element_struct slot_view(int32_t k) {
    byte_element_struct view;
    // The length shrinks by `slot_bytes` for each slot passed over, so the view ends where the
    // array ends whatever k is.
    byte_element(slot_address(k), sprite_data_bytes - slot_bytes * k, &view);
    return view;
}

// The colour of `colours` nearest to `rgb` (by the sum of squared differences).
int32_t nearest(const std::vector<uint32_t>& colours, uint32_t rgb) {
    int32_t best = 0;
    // -1 means nothing was compared yet. On a tie the lower index stays, and an empty list gives
    // 0.
    int64_t best_distance = -1;
    for (size_t i = 0; i < colours.size(); ++i) {
        int64_t d = 0;
        // For example, 0xAA0000 against 0xAA5500 differs only in green, by 85, so d is 7225.
        for (int32_t shift : {16, 8, 0}) {
            const int64_t a = (rgb >> shift) & 0xFF, b = (colours[i] >> shift) & 0xFF;
            d += (a - b) * (a - b);
        }
        if (best_distance < 0 || d < best_distance) {
            best_distance = d;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

void forget_error() {
    clear_error();
    frame.new_error = 0;
    frame.vxevent.store(0);
}

}  // namespace

std::string tile_page_open(int32_t mode, const uint8_t* sprites) {
    runtime_init();
    vxg_screen(mode, 0, 0, 0, 0, 1);
    place_editor_arrays();
    // One test covers both the screen change and the placing of the arrays.
    if (error_pending()) {
        forget_error();
        return "cannot set up screen mode " + std::to_string(mode);
    }
    // Only possible once the arrays are placed, because the target address is read from the
    // array's descriptor.
    std::memcpy(sprites_bytes(), sprites, sprite_data_bytes);
    return "";
}

std::vector<uint32_t> mode_colours(int32_t mode) {
    const img_struct& page = *screen.write_page;
    std::vector<uint32_t> colours;
    for (int32_t i = 0; i < (mode == 1 ? 4 : 16); ++i) {
        // The top byte is dropped so that these values compare equal to colours built from three
        // bytes.
        colours.push_back(page.palette[i] & 0xFFFFFF);
    }
    return colours;
}

std::optional<tile_pixels> draw_slot(int32_t k, int32_t mode) {
    if (!slot_fits_mode(sprites_data() + slot_bytes * k, mode)) {
        return std::nullopt;
    }
    byte_element_struct view = slot_view(k);
    // PSET replaces what an earlier slot left in the corner, so the page needs no clearing between
    // slots.
    sub_graphics_put(0, 0, &view, PUT_ACTION_PSET, 0, 0);
    if (error_pending()) {
        forget_error();
        return std::nullopt;
    }
    const img_struct& page = *screen.write_page;
    tile_pixels pixels = {};
    for (int32_t y = 0; y < tile_side; ++y) {
        // Rows are copied singly because the page is wider than a tile: row 2 starts at 2 *
        // page.width there but at 32 in `pixels`.
        std::memcpy(pixels.data() + y * tile_side, page.data + static_cast<size_t>(y) * page.width,
                    tile_side);
    }
    return pixels;
}

void pack_slot(int32_t k, const tile_pixels& pixels) {
    img_struct& page = *screen.write_page;
    for (int32_t y = 0; y < tile_side; ++y) {
        std::memcpy(page.data + static_cast<size_t>(y) * page.width, pixels.data() + y * tile_side,
                    tile_side);
    }
    // Must come before the GET, which fills only part of the slot in mode 1; old bytes would
    // otherwise remain behind the new image.
    std::memset(sprites_bytes() + slot_bytes * k, 0, slot_bytes);
    byte_element_struct view = slot_view(k);
    // The corners are inclusive, hence 15 and not 16.
    sub_graphics_get(0, 0, tile_side - 1, tile_side - 1, &view, 0, 0);
    forget_error();
}

sheet_check pack_sheet(const rgba_picture& picture, int32_t mode, size_t named) {
    const std::vector<uint32_t> colours = mode_colours(mode);
    const auto is_sixteen = [](uint32_t rgb) {
        for (int32_t i = 0; i < 16; ++i) {
            // Looks in the 16-colour table and not in `colours`, so the answer is also useful when
            // the sheet is checked for mode 1.
            if ((screen.palette_256[i] & 0xFFFFFF) == rgb) {
                return true;
            }
        }
        return false;
    };
    sheet_check check;
    std::array<tile_pixels, art_slots> slots = {};
    std::array<bool, art_slots>& transparent = check.transparent;
    // Starts as a true pair, so the shortcut below is right from the first pixel.
    uint32_t last_rgb = colours[0];
    int32_t last_index = 0;
    for (int32_t k = 0; k < art_slots; ++k) {
        const int32_t left = (k % art_columns) * tile_side, top = (k / art_columns) * tile_side;
        const auto pixel = [&](int32_t x, int32_t y) {
            // Steps by `art_width`, not by the picture's own width, so the caller must pass a 256
            // x 64 picture.
            return picture.pixels.data() +
                   (static_cast<size_t>(top + y) * art_width + left + x) * 4;
        };
        transparent[k] = true;
        for (int32_t i = 0; i < tile_side * tile_side && transparent[k]; ++i) {
            transparent[k] = pixel(i % tile_side, i / tile_side)[3] == 0;
        }
        for (int32_t i = 0; i < tile_side * tile_side && !transparent[k]; ++i) {
            const uint8_t* p = pixel(i % tile_side, i / tile_side);
            const uint32_t rgb = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
            // Neighbouring pixels mostly share their colour: the last one found is tried first.
            int32_t index = rgb == last_rgb && p[3] == 255 ? last_index : -1;
            // A pixel that is not fully opaque skips the search and keeps -1, so it offends even
            // if its colour matches. That includes a clear pixel in a slot that is otherwise
            // drawn.
            for (size_t c = 0; c < colours.size() && p[3] == 255 && index < 0; ++c) {
                index = colours[c] == rgb ? static_cast<int32_t>(c) : -1;
            }
            if (index >= 0) {
                last_rgb = rgb;
                last_index = index;
            }
            if (index >= 0) {
                slots[k][i] = static_cast<uint8_t>(index);
                check.colours_used |= 1u << index;
                continue;
            }
            ++check.offending;
            check.only_sixteen = check.only_sixteen && p[3] == 255 && is_sixteen(rgb);
            if (check.named.size() < named) {
                check.named.push_back(
                    {k, i % tile_side, i / tile_side, rgb, p[3], nearest(colours, rgb)});
            }
        }
    }
    // SPRITES is still untouched here, so a refused picture leaves every slot as it was.
    if (check.offending > 0) {
        return check;
    }
    for (int32_t k = 0; k < art_slots; ++k) {
        if (!transparent[k]) {
            pack_slot(k, slots[k]);
        }
    }
    return check;
}

const uint8_t* sprites_data() {
    return reinterpret_cast<const uint8_t*>(__ARRAY_SINGLE_SPRITES->data_start);
}

uint8_t* sprites_bytes() {
    return reinterpret_cast<uint8_t*>(__ARRAY_SINGLE_SPRITES->data_start);
}

std::array<uint8_t, sprite_data_bytes> sprites_as_loaded(const image_file& file) {
    std::array<uint8_t, sprite_data_bytes> data = {};
    const size_t arrived = std::min<size_t>(file.block.size(), sprite_data_bytes);
    // Result 6 is the overflow that moves nothing. Otherwise a short block is followed by zeros
    // and a long one is cut at the array's size.
    if (arrived > 0 && bload_error(file, sprite_load_address) != 6) {
        std::memcpy(data.data(), file.block.data(), arrived);
    }
    return data;
}

std::string slot_name(int32_t k) {
    if (k >= 1 && k <= 16) {
        return std::string("tile ") + static_cast<char>('A' + k - 1) + " (slot " +
               std::to_string(k) + ")";
    }
    return "slot " + std::to_string(k);
}

}  // namespace levels
