// One slot's image drawn as the editor's PUT draws it, and packed as the editor's GET packs it,
// on a page of the runtime in the sheet's mode.
#include "levels/tile_art.h"

#include <cstring>

#include "editor/editor.h"
#include "runtime/frame/frame.h"
#include "runtime/graphics/graphics.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"

namespace levels {

namespace {

// Moves tile images between packed slots and plain pixels by running the runtime's own PUT and GET
// on its screen page. tile_page_open must come first: it sets the mode, places the sprite array
// and fills it, and the drawing, packing and colour functions then work on that shared page and
// array. Runtime errors are turned into return values or dropped, so that none stays pending for
// the next call.
uint64_t slot_address(int32_t k) {
    return static_cast<uint64_t>(__ARRAY_SINGLE_SPRITES->data_start) +
           static_cast<uint64_t>(slot_bytes) * k;
}

// The view an element SPRITES(0, k) gives GET and PUT: from slot k to the array's end.
byte_element_struct slot_view(int32_t k) {
    byte_element_struct view;
    byte_element(slot_address(k), sprite_data_bytes - slot_bytes * k, &view);
    return view;
}

// The error is cleared together with the frame's error and event marks, so a later error_pending
// does not report an old failure.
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
    if (error_pending()) {
        forget_error();
        return "cannot set up screen mode " + std::to_string(mode);
    }
    // Copied only after the arrays are placed, since the target address comes from the array's
    // descriptor.
    std::memcpy(sprites_bytes(), sprites, sprite_data_bytes);
    return "";
}

std::vector<uint32_t> mode_colours(int32_t mode) {
    const img_struct& page = *screen.write_page;
    std::vector<uint32_t> colours;
    for (int32_t i = 0; i < (mode == 1 ? 4 : 16); ++i) {
        // The mask drops the top byte and keeps the 24 colour bits.
        colours.push_back(page.palette[i] & 0xFFFFFF);
    }
    return colours;
}

std::optional<tile_pixels> draw_slot(int32_t k, int32_t mode) {
    // Tested before PUT runs, so a slot that does not fit the mode never reaches the page.
    if (!slot_fits_mode(sprites_data() + slot_bytes * k, mode)) {
        return std::nullopt;
    }
    byte_element_struct view = slot_view(k);
    sub_graphics_put(0, 0, &view, PUT_ACTION_PSET, 0, 0);
    if (error_pending()) {
        forget_error();
        return std::nullopt;
    }
    const img_struct& page = *screen.write_page;
    tile_pixels pixels = {};
    for (int32_t y = 0; y < tile_side; ++y) {
        // Copied row by row, because a page row is page.width bytes long and a tile row only
        // tile_side.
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
    // Cleared first, so bytes of the slot that GET does not write end up 0.
    std::memset(sprites_bytes() + slot_bytes * k, 0, slot_bytes);
    byte_element_struct view = slot_view(k);
    sub_graphics_get(0, 0, tile_side - 1, tile_side - 1, &view, 0, 0);
    forget_error();
}

const uint8_t* sprites_data() {
    return reinterpret_cast<const uint8_t*>(__ARRAY_SINGLE_SPRITES->data_start);
}

uint8_t* sprites_bytes() {
    return reinterpret_cast<uint8_t*>(__ARRAY_SINGLE_SPRITES->data_start);
}

std::array<uint8_t, sprite_data_bytes> sprites_as_loaded(const image_file& file) {
    std::array<uint8_t, sprite_data_bytes> data = {};
    // A longer block is cut to the array's size; a shorter one leaves the rest 0.
    const size_t arrived = std::min<size_t>(file.block.size(), sprite_data_bytes);
    if (arrived > 0 && bload_error(file, sprite_load_address) != 6) {
        std::memcpy(data.data(), file.block.data(), arrived);
    }
    return data;
}

std::string slot_name(int32_t k) {
    // Slot 1 is A and slot 16 is P, so slot 13 reads "tile M (slot 13)"; others, slot 0 included,
    // get only their number.
    if (k >= 1 && k <= 16) {
        return std::string("tile ") + static_cast<char>('A' + k - 1) + " (slot " +
               std::to_string(k) + ")";
    }
    return "slot " + std::to_string(k);
}

}  // namespace levels
