// The tile sheet as a picture: the 64 image slots of a sprite file, 16 to a row, each as the
// editor draws it in its mode, and each slot's image block made back from its pixels as the
// editor's GET makes one. The runtime runs without a window, in the mode of the sheet.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "levels/level_file.h"
#include "levels/tiles/png_read.h"

namespace levels {

// The picture: slot k at column k % 16, row k / 16, 16 x 16 pixels each, 256 x 64 in all.
inline constexpr int32_t art_slots = 64;
inline constexpr int32_t art_columns = 16;
inline constexpr int32_t art_rows = 4;
inline constexpr int32_t tile_side = 16;
inline constexpr int32_t art_width = art_columns * tile_side;
inline constexpr int32_t art_height = art_rows * tile_side;

// The header the editor's tile files have: segment 0x1050 (SPRITES), offset 0, 8448 bytes.
inline constexpr std::array<uint8_t, 7> editor_sprite_header = {0xFD, 0x50, 0x10, 0x00,
                                                                0x00, 0x00, 0x21};

// The colour index of each pixel of one slot's image, top row first.
using tile_pixels = std::array<uint8_t, tile_side * tile_side>;

// Starts the runtime in `mode` (1 or 7) with the editor's arrays placed and SPRITES holding
// `sprites` (8448 bytes: the tile file as the editor loads it). Returns "" or the problem.
std::string tile_page_open(int32_t mode, const uint8_t* sprites);

// The mode's colours as the editor shows them, 0xRRGGBB: 4 in mode 1, 16 in mode 7.
std::vector<uint32_t> mode_colours(int32_t mode);

// Slot k of SPRITES as the editor draws it: PUT with PSET at the page's corner and the 16 x 16
// pixels read back. Nothing when the slot holds no 16 x 16 block of the mode (the editor stops
// with an error, or would draw something else than a tile).
std::optional<tile_pixels> draw_slot(int32_t k, int32_t mode);

// Makes slot k of SPRITES the image `pixels` (colour indices of the mode) as the editor's GET
// writes it: the pixels set on the page, GET of the 16 x 16 block into the slot. The slot's
// bytes that GET does not write (the last 64 in mode 1) become zero.
void pack_slot(int32_t k, const tile_pixels& pixels);

// One pixel of a sheet picture that the mode cannot show: its slot, its place in the slot, what
// it holds and the index of the mode's colour nearest to it.
struct offending_pixel {
    int32_t slot = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t rgb = 0;
    uint8_t alpha = 255;
    int32_t nearest = 0;
};
struct sheet_check {
    std::vector<offending_pixel> named;            // the first few, in reading order slot by slot
    int32_t offending = 0;                         // how many in all
    bool only_sixteen = true;                      // every one an opaque colour of mode 7
    std::array<bool, art_slots> transparent = {};  // the slots the picture leaves wholly clear
    uint32_t colours_used = 0;  // bit c: the mode's colour c is in a slot that is drawn
};
// Checks every pixel of `picture` (256 x 64) against the mode's colours and, when every pixel
// fits, packs each slot the picture does not leave wholly transparent into SPRITES with
// `pack_slot`; the transparent slots keep what SPRITES holds. Nothing is packed otherwise.
sheet_check pack_sheet(const rgba_picture& picture, int32_t mode, size_t named);

// The 8448 bytes of SPRITES.
const uint8_t* sprites_data();
uint8_t* sprites_bytes();

// The tile array as the editor holds it after loading `file`: the block's bytes, the rest zero
// (all of it when the load overflows and moves nothing).
std::array<uint8_t, sprite_data_bytes> sprites_as_loaded(const image_file& file);

// The name of slot k for messages: "slot 0", "tile A (slot 1)", ... "tile P (slot 16)", "slot 17".
std::string slot_name(int32_t k);

}  // namespace levels
