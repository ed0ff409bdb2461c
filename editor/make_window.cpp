// SUB_MAKEWINDOW: a frame of box or shade characters on the text screen, with an optional shadow.
#include <cstdint>

#include "editor/editor.h"
#include "runtime/frame/frame.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/rounding.h"
#include "runtime/strings/strings.h"

namespace {

// The six pieces of one style: corners top-left, top-right, bottom-left, bottom-right, then the
// horizontal and the vertical piece.
struct frame_style {
    uint8_t TL = 0, TR = 0, BL = 0, BR = 0, H = 0, V = 0;
};

constexpr frame_style frame_styles[7] = {
    {201, 187, 200, 188, 205, 186},  // double lines
    {213, 184, 212, 190, 205, 179},  // double horizontal, single vertical
    {218, 191, 192, 217, 196, 179},  // single lines
    {176, 176, 176, 176, 176, 176},  // light shade
    {177, 177, 177, 177, 177, 177},  // medium shade
    {178, 178, 178, 178, 178, 178},  // dark shade
    {219, 219, 219, 219, 219, 219},  // full block
};

// LOCATE with a row and a column given as single-precision sums, rounded halves to even.
void locate(float row, float column) {
    vxg_sub_locate(round_half_even_i32(row), round_half_even_i32(column), 0, 0, 0, 3);
}

// The routine's own strings, released when it returns, whichever way it leaves.
struct local_strings {
    vxs* TL = vxs_new(0, 0);
    vxs* TR = vxs_new(0, 0);
    vxs* BL = vxs_new(0, 0);
    vxs* BR = vxs_new(0, 0);
    vxs* H = vxs_new(0, 0);
    vxs* V = vxs_new(0, 0);
    vxs* FILL = vxs_new(0, 0);
    vxs* SPACES = vxs_new(0, 0);
    uint8_t* scratch_mark = memory.mem_static_pointer;

    local_strings() = default;
    local_strings(const local_strings&) = delete;
    local_strings& operator=(const local_strings&) = delete;
    ~local_strings() {
        for (vxs* s : {TL, TR, BL, BR, H, V, FILL, SPACES}) {
            if (s != nullptr) {
                vxs_free(s);
            }
        }
        mem_static_restore(scratch_mark);
    }
};

}  // namespace

void SUB_MAKEWINDOW(float& ROW, float& COL, float& WIDE, float& HIGH, float& SHADOW, float& STYLE) {
    if (error_pending()) {
        return;
    }
    const statement_frame f;
    local_strings s;
    float T = 0.0f;

    // Seven separate tests, one per style; a style outside 0..6 leaves every piece empty.
    for (int32_t style = 0; style < 7; ++style) {
        const uint32_t line = 226 + 8 * static_cast<uint32_t>(style);
        const frame_style& p = frame_styles[style];
        const bool chosen = STYLE == static_cast<float>(style);
        f.end(line);
        if (chosen) {
            vxs_set(s.TL, func_chr(p.TL)), f.end(line + 1);
            vxs_set(s.TR, func_chr(p.TR)), f.end(line + 2);
            vxs_set(s.BL, func_chr(p.BL)), f.end(line + 3);
            vxs_set(s.BR, func_chr(p.BR)), f.end(line + 4);
            vxs_set(s.H, func_chr(p.H)), f.end(line + 5);
            vxs_set(s.V, func_chr(p.V)), f.end(line + 6);
        }
    }

    // The line between the corners and the blank inside of a side row; the bounds are doubles.
    const double fill_end = static_cast<double>(WIDE) - 2.0;
    T = 1.0f, f.end(282);
    for (; static_cast<double>(T) <= fill_end; T = T + 1.0f) {
        vxs_set(s.FILL, vxs_add(s.FILL, s.H)), f.end(283);
        vxs_set(s.SPACES, vxs_add(s.SPACES, vxs_new_txt(" "))), f.end(284);
        f.end(285);
    }

    locate(ROW, COL), f.end(286);
    print_statement({{s.TL, ';'}, {s.FILL, ';'}, {s.TR, ';'}}), f.end(287);

    T = ROW + 1.0f, f.end(288);
    for (const float side_end = ROW + HIGH - 1.0f; T <= side_end; T = T + 1.0f) {
        locate(T, COL), f.end(289);
        print_statement({{s.V, ';'}, {s.SPACES, ';'}, {s.V, ';'}}), f.end(290);
        f.end(291);
    }

    // The last side row lies on the bottom line's row; the bottom line replaces it.
    locate(ROW + HIGH - 1.0f, COL), f.end(292);
    print_statement({{s.BL, ';'}, {s.FILL, ';'}, {s.BR, ';'}}), f.end(293);

    const bool shadowed = SHADOW == 1.0f;
    f.end(294);
    if (shadowed) {
        vxg_sub_color(7, 0, 0, 3), f.end(295);
        T = ROW + 1.0f, f.end(296);
        for (const float shadow_end = ROW + HIGH; T <= shadow_end; T = T + 1.0f) {
            locate(T, COL + WIDE), f.end(297);
            print_statement({{vxs_new_txt("  ")}}), f.end(298);
            f.end(299);
        }
        locate(ROW + HIGH, COL + 1.0f), f.end(300);
        print_statement({{func_string(round_half_even_i32(WIDE), 32)}}), f.end(301);
    }
}
