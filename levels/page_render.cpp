// The editor's page without the editor's window: SCREEN, the two loads, and SUB_LOADLEVEL, then
// the page read through its palette, exactly as the converter turns it into the window's image.
#include "levels/page_render.h"

#include <array>
#include <cstring>

#include "editor/editor.h"
#include "levels/level_file.h"
#include "runtime/frame/frame.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"

namespace levels {

namespace {

int32_t page_mode = 7;

// DEF SEG to the array, BLOAD at its first byte, DEF SEG back: the editor's loading statements.
std::string load_into(const array_descriptor* array, const std::string& path) {
    sub_defseg(array_varseg(array), 1);
    const uint32_t mark = strings.vxs_tmp_list_nexti;
    sub_bload(vxs_new_txt(path.c_str()), 0, 1);
    vxs_release_temps(mark, 0);
    sub_defseg(0, 0);
    if (error_pending()) {
        const int32_t code = frame.new_error;
        clear_error();
        frame.new_error = 0;
        frame.vxevent.store(0);
        return "cannot load " + path + ": " + name_of(code) + " (error " + std::to_string(code) +
               ")";
    }
    return "";
}

const uint8_t* sprite_slot(int32_t k) {
    return reinterpret_cast<const uint8_t*>(__ARRAY_SINGLE_SPRITES->data_start) + slot_bytes * k;
}

int16_t cell(int32_t level, int32_t column, int32_t row) {
    int16_t v = 0;
    std::memcpy(&v,
                reinterpret_cast<const uint8_t*>(__ARRAY_INTEGER_LEVELS->data_start) +
                    2 * value_index(level, column, row),
                sizeof v);
    return v;
}

}  // namespace

std::string level_page_open(int32_t mode, const std::string& levels_path,
                            const std::string& sprites_path) {
    runtime_init();
    page_mode = mode;
    vxg_screen(mode, 0, 0, 0, 0, 1);
    place_editor_arrays();
    if (error_pending()) {
        return "cannot set up screen mode " + std::to_string(mode);
    }
    // Sprites first: a sprite file longer than its array runs into the levels, which the level
    // load then overwrites, as in the editor.
    std::string problem = load_into(__ARRAY_SINGLE_SPRITES, sprites_path);
    if (problem.empty()) {
        problem = load_into(__ARRAY_INTEGER_LEVELS, levels_path);
    }
    return problem;
}

std::vector<std::string> level_page_problems(
    int32_t first, int32_t last,
    const std::function<std::string(int32_t level, int32_t column, int32_t row)>& place) {
    std::vector<std::string> problems;
    // Each image that does not fit is one cause, however many cells use it.
    std::array<int32_t, 64> misfit_cells = {};
    std::array<std::string, 64> misfit_first = {};
    for (int32_t level = first; level <= last; ++level) {
        for (int32_t row = 1; row <= 12; ++row) {
            for (int32_t column = 1; column <= 16; ++column) {
                const int16_t v = cell(level, column, row);
                const std::string where =
                    place ? place(level, column, row) : cell_place(level, column, row);
                if (!is_drawable(v)) {
                    problems.push_back(where + ": value " + std::to_string(v) +
                                       " cannot be drawn (0..63)");
                } else if (v != 0 && !slot_fits_mode(sprite_slot(v), page_mode)) {
                    if (misfit_cells[v]++ == 0) {
                        misfit_first[v] = where;
                    }
                }
            }
        }
    }
    for (int32_t v = 1; v < 64; ++v) {
        if (misfit_cells[v] > 0) {
            problems.push_back(
                "image " + std::to_string(v) + " does not fit mode " + std::to_string(page_mode) +
                ": it " + describe_slot_header(sprite_slot(v), page_mode) + " (" +
                (misfit_cells[v] == 1 ? "used at " + misfit_first[v]
                                      : "used in " + std::to_string(misfit_cells[v]) +
                                            " cells, first at " + misfit_first[v]) +
                ")");
        }
    }
    return problems;
}

std::vector<uint32_t> level_page_draw(int32_t level) {
    float L = static_cast<float>(level);
    SUB_LOADLEVEL(L);
    const img_struct& page = *screen.display_page;
    std::vector<uint32_t> pixels(static_cast<size_t>(grid_width) * grid_height);
    for (int32_t y = 0; y < grid_height; ++y) {
        for (int32_t x = 0; x < grid_width; ++x) {
            pixels[static_cast<size_t>(y) * grid_width + x] =
                page.palette[page.data[static_cast<size_t>(y) * page.width + x]];
        }
    }
    return pixels;
}

}  // namespace levels
