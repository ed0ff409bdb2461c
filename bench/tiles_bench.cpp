// The tile sheet picture: import-tiles' decoding, checking and packing of the sample sheet beside
// the PNG library decoding the same file alone, and export-tiles' drawing and encoding beside the
// library encoding the same pixels alone.
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include "bench/bench_files.h"
#include "bench/bench_support.h"
#include "editor/editor.h"
#include "levels/level_file.h"
#include "levels/png_file.h"
#include "levels/tiles/png_read.h"
#include "levels/tiles/tile_art.h"
#include "runtime/screen/screen.h"

namespace {

// The runtime in mode 7 with the sample sheet in SPRITES, as the two commands have it.
void sample_sheet_loaded() {
    bench_runtime();
    bench_enter_sample_directory();
    vxg_screen(7, 0, 0, 0, 0, 1);
    // The arrays must be placed before the copy below writes the sheet into SPRITES. Both
    // benchmarks come through here, and the second call leaves arrays that are already placed
    // where they are.
    place_editor_arrays();
    const levels::image_file file = levels::read_image_file("Korel.e16");
    const auto data = levels::sprites_as_loaded(file);
    std::memcpy(levels::sprites_bytes(), data.data(), data.size());
}

// The sheet as export-tiles draws it.
levels::indexed_picture sheet_picture() {
    levels::indexed_picture sheet;
    sheet.width = levels::art_width;
    sheet.height = levels::art_height;
    sheet.palette = levels::mode_colours(7);
    // One past the last palette index, so no index into the palette reaches it.
    sheet.first_transparent = sheet.palette.size();
    sheet.indices.assign(size_t{levels::art_width} * levels::art_height, 0);
    for (int32_t k = 0; k < levels::art_slots; ++k) {
        const levels::tile_pixels pixels = *levels::draw_slot(k, 7);
        // Slots run left to right, 16 to a row, each 16 pixels square: slot 18 has column 2 and
        // row 1, so left is 32 and top is 16.
        const int32_t left = (k % 16) * 16, top = (k / 16) * 16;
        for (int32_t y = 0; y < 16; ++y) {
            std::memcpy(&sheet.indices[size_t(top + y) * levels::art_width + left],
                        &pixels[size_t(y) * 16], 16);
        }
    }
    return sheet;
}

// Handed to decode_png as its size check; only the exact dimensions of the sheet pass.
bool sheet_size(uint32_t w, uint32_t h) {
    return w == levels::art_width && h == levels::art_height;
}

void BM_import_tile_sheet(benchmark::State& state) {
    sample_sheet_loaded();
    std::vector<uint8_t> png;
    // Encoded once, outside both timings, so the baseline and the measured import decode the same
    // bytes.
    levels::encode_indexed_png(sheet_picture(), 1, png);
    std::vector<uint8_t> rgba(size_t{levels::art_width} * levels::art_height * 4);
    const double base = baseline_ns([&] {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, png.data(), png.size());
        // The format is set between the two calls because begin_read fills in the image from the
        // PNG header, format included, and finish_read converts to whatever stands there. The row
        // stride of 0 means tightly packed rows, which fit rgba at four bytes a pixel.
        image.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr);
        benchmark::DoNotOptimize(rgba.data());
    });
    measure(
        state,
        [&] {
            levels::rgba_picture picture;
            bool refused = false;
            levels::decode_png(png.data(), png.size(), sheet_size, picture, refused);
            benchmark::DoNotOptimize(levels::pack_sheet(picture, 7, 8).offending);
        },
        base);
}

void BM_export_tile_sheet(benchmark::State& state) {
    sample_sheet_loaded();
    const levels::indexed_picture sheet = sheet_picture();
    std::vector<uint8_t> rgba(sheet.indices.size() * 4);
    for (size_t i = 0; i < sheet.indices.size(); ++i) {
        // Palette entries hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xAA5500
        // becomes the bytes AA, 55, 00 and an opaque 255.
        const uint32_t c = sheet.palette[sheet.indices[i]];
        rgba[4 * i] = uint8_t(c >> 16), rgba[4 * i + 1] = uint8_t(c >> 8);
        rgba[4 * i + 2] = uint8_t(c), rgba[4 * i + 3] = 255;
    }
    std::vector<uint8_t> out(1 << 20);
    const double base = baseline_ns([&] {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        image.width = levels::art_width;
        image.height = levels::art_height;
        image.format = PNG_FORMAT_RGBA;
        // Carries the buffer's capacity in and the encoded length out, so each run has to set it
        // afresh.
        png_alloc_size_t size = out.size();
        png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
        benchmark::DoNotOptimize(size);
    });
    std::vector<uint8_t> png;
    measure(
        state,
        [&] {
            // The sheet is drawn again inside the timing, so drawing counts as well as encoding;
            // the copy made above only feeds the baseline.
            levels::encode_indexed_png(sheet_picture(), 1, png);
            benchmark::DoNotOptimize(png.data());
        },
        base);
}

}  // namespace

BENCHMARK(BM_import_tile_sheet);
BENCHMARK(BM_export_tile_sheet);
