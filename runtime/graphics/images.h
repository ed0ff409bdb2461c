// The packed image layout that GET writes and PUT reads: the width field, the bytes of one row and
// of a whole block for each colour depth, and the colour range of a depth.
#pragma once

#include <cstdint>

// Width field and height, 16 bits each, little-endian.
inline constexpr int64_t image_header_bytes = 4;

// The largest width field and height the 16-bit header can hold.
inline constexpr int64_t image_field_limit = 0xFFFF;

// The colour depths a packed image exists for.
constexpr bool image_depth_supported(int32_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 32;
}

// Bytes of one plane row at 4 bits per pixel, and of a row at 1 bit per pixel.
constexpr int64_t image_plane_bytes(int64_t w) {
    return (w + 7) / 8;
}

// Bytes of one image row of w pixels; every row starts on a byte boundary, and at 4 bits per
// pixel a row is four plane rows.
constexpr int64_t image_row_bytes(int32_t bits, int64_t w) {
    switch (bits) {
        case 1:
            return image_plane_bytes(w);
        case 2:
            return (2 * w + 7) / 8;
        case 4:
            return 4 * image_plane_bytes(w);
        case 8:
            return w;
        default:
            return 4 * w;
    }
}

// The header's width field for w pixels: the row width in bits at 2 and 8 bits per pixel, the
// pixel count otherwise.
constexpr int64_t image_width_field(int32_t bits, int64_t w) {
    return (bits == 2 || bits == 8) ? bits * w : w;
}

// The pixel width a width field stands for, or -1 when the field does not fit the depth (odd at
// 2 bits per pixel, not a multiple of 8 at 8 bits per pixel).
constexpr int64_t image_width_of_field(int32_t bits, int64_t field) {
    if (bits == 2 || bits == 8) {
        return field % bits == 0 ? field / bits : -1;
    }
    return field;
}

// Pixel values of a depth: fill and key colours are reduced to it.
constexpr uint32_t image_colour_range(int32_t bits) {
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}
