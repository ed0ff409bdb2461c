// VXMAIN, the editor's program body: the start screen, the mode choice, loading, the soft keys,
// the legend and the command loop; each statement is followed by its epilogue with its number.
#include <cstdint>

#include "editor/editor.h"
#include "editor/journal.h"
#include "editor/own_edits.h"
#include "runtime/frame/frame.h"
#include "runtime/graphics/graphics.h"
#include "runtime/input/input.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/rounding.h"
#include "runtime/strings/strings.h"

// Runs a level editor as one long body over shared state: VXMAIN sets up storage, asks for the
// graphics mode, loads the tile pictures and the levels, draws the legend and then handles one key
// per pass of an endless loop. The mode must be known before loading because it picks the picture
// file, and the function keys must be assigned before the loop because it recognises them by the
// characters they deliver. Cursor position, level number and last key live in this object.
editor_state editor;

namespace {

// LOCATE row, column.
void locate(int32_t row, int32_t column) {
    vxg_sub_locate(row, column, 0, 0, 0, 3);
}
// COLOR foreground.
void color(uint32_t foreground) {
    vxg_sub_color(foreground, 0, 0, 1);
}
vxs* text(const char* bytes) {
    return vxs_new_txt(bytes);
}
// A string comparison as the program writes it: -1 when equal, else 0.
int32_t is(vxs* a, const char* b) {
    // Since the result is -1 or 0, like the negated comparisons in VXMAIN, it can be joined to
    // them with a bitwise &.
    return vxs_equal(a, text(b));
}
int32_t is(vxs* a, vxs* b) {
    return vxs_equal(a, b);
}

// The two views of DEFSPR, one for the GET and one for the PUT of the cursor cell. Each is
// refilled with the whole of DEFSPR before use.
byte_element_struct* get_view = nullptr;
byte_element_struct* put_view = nullptr;

byte_element_struct* defspr_view(byte_element_struct* record) {
    return byte_element_array(__ARRAY_SINGLE_DEFSPR, 1, 4, record);
}

// The body's static arrays and variables, placed before its first statement.
void prologue() {
    place_editor_arrays();
    get_view = reinterpret_cast<byte_element_struct*>(mem_static_malloc(12));
    put_view = reinterpret_cast<byte_element_struct*>(mem_static_malloc(12));
    // The state is cleared before the strings are made; clearing it afterwards would drop the five
    // handles just stored in it.
    editor = editor_state{};
    journal_reset();
    editor.GAME$ = vxs_new(0, 0);
    editor.GEX$ = vxs_new(0, 0);
    editor.USER$ = vxs_new(0, 0);
    editor.ZEIGER$ = vxs_new(0, 0);
    editor.X$ = vxs_new(0, 0);
}

}  // namespace

// Works like a GOSUB routine: the caller pushes a return point, and the routine pops it and hands
// it back so the caller can tell whether to carry on. Each call needs a push of its own.
int32_t editor_legend() {
    const statement_frame f;
    f.end(125);
    locate(1, 33), f.end(126);
    print_statement({{text("   F1   "), ';'}}), f.end(127);
    locate(2, 33), f.end(128);
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // "c" of "chster" would become part of the character code.
    print_statement({{text("n\x84"
                           "chster"),
                      ';'}}),
        f.end(129);
    locate(3, 33), f.end(130);
    print_statement({{text("  Level "), ';'}}), f.end(131);
    locate(5, 33), f.end(132);
    print_statement({{text("   F2   "), ';'}}), f.end(133);
    locate(6, 33), f.end(134);
    print_statement({{text("vorherg."), ';'}}), f.end(135);
    locate(7, 33), f.end(136);
    print_statement({{text("  Level "), ';'}}), f.end(137);
    locate(9, 33), f.end(138);
    print_statement({{text("   F3   "), ';'}}), f.end(139);
    locate(10, 33), f.end(140);
    print_statement({{text("  Save  "), ';'}}), f.end(141);
    locate(11, 33), f.end(142);
    print_statement({{text(" Levels "), ';'}}), f.end(143);
    locate(13, 33), f.end(144);
    print_statement({{text("   F8   "), ';'}}), f.end(145);
    locate(14, 33), f.end(146);
    print_statement({{text("  Quit  "), ';'}}), f.end(147);
    locate(17, 33), f.end(148);
    print_statement({{text(" Level: "), ';'}}), f.end(149);
    locate(18, 33), f.end(150);
    print_statement({{text("  "), ';'}, {editor.LEVELNR, ';'}}), f.end(151);
    const int32_t resume = return_point_pop();
    f.end(152);
    return resume;
}

void VXMAIN() {
    prologue();
    editor_state& e = editor;
    const statement_frame f;

    // ---- Start screen and mode choice ----
    sub_clsDest(0, 0, 0, 0), f.end(9);
    {
        float row = 1, column = 1, width = 80, height = 25, shadow = 0, style = 0;
        SUB_MAKEWINDOW(row, column, width, height, shadow, style), f.end(11);
    }
    locate(6, 30), f.end(12);
    print_statement({{text("  K O R E L ")}}), f.end(13);
    locate(9, 30), f.end(14);
    print_statement({{text(" Leveleditor ")}}), f.end(15);
    locate(14, 15), f.end(16);
    print_statement({{text("Bitte Grafikmodus w\x84hlen: ")}}), f.end(17);
    locate(16, 20), f.end(18);
    print_statement({{text(" 1 - CGA (Color Graphic Adapter)")}}), f.end(19);
    locate(17, 20), f.end(20);
    print_statement({{text(" 7 - EGA (Enhanced Graphic Adapter)")}}), f.end(21);
    // The prompt starts at column 15 and is 26 characters long, so column 41 puts the input right
    // behind it.
    locate(14, 41), f.end(22);
    input_statement(text(""), 0, {&e.SCR}), f.end(23);
    color(14), f.end(24);
    locate(21, 25), f.end(25);
    // Only exactly 1 or 7 passes: 7 gives -1 & 0 = 0, while 3 gives -1 & -1 = -1 and is refused.
    if (f.release(-(e.SCR != 1.0f) & -(e.SCR != 7.0f))) {
        f.end(26);
        print_statement({{text("Unzul\x84ssiger Grafikmodus")}}), f.end(27);
        color(7), f.end(28);
        sub_end();
    }
    f.end(26);
    color(7), f.end(31);
    vxg_screen(round_half_even_i32(e.SCR), 0, 0, 0, 0, 1), f.end(32);
    sub__fullscreen(3, 0), f.end(33);

    // ---- Loading and set-up ----
    vxs_set(e.GAME$, text("Korel")), f.end(35);
    // Only modes 1 and 7 are left here, so the other branch means mode 7.
    if (f.release(-(e.SCR == 1.0f))) {
        f.end(36);
        vxs_set(e.GEX$, text(".c04")), f.end(37);
    } else {
        f.end(36);
        vxs_set(e.GEX$, text(".e16")), f.end(39);
    }
    // The offset handed to the load counts from the current segment, so the segment has to be the
    // array's own first; the levels below need the same switch.
    sub_defseg(array_varseg(__ARRAY_SINGLE_SPRITES), 1), f.end(41);
    sub_bload(vxs_add(e.GAME$, e.GEX$),
              static_cast<int32_t>(array_varptr(__ARRAY_SINGLE_SPRITES, 4, 0, 0)), 1),
        f.end(42);
    sub_defseg(array_varseg(__ARRAY_INTEGER_LEVELS), 1), f.end(43);
    // The journal of unsaved edits starts from what this load brought in.
    sub_bload(vxs_add(e.GAME$, text(".lev")),
              static_cast<int32_t>(array_varptr(__ARRAY_INTEGER_LEVELS, 2, 0, 0, 0)), 1),
        journal_loaded("Korel.lev"), own_edits_loaded(), f.end(44);
    sub_defseg(0, 0), f.end(45);
    e.LEVELNR = 1, f.end(47);
    e.X = 2, f.end(48);
    e.Y = 2, f.end(49);
    // A letter's position in this string is its tile number, so the order matters: "A" is 1 and
    // "P" is 16.
    vxs_set(e.USER$, text("ABCDEFGHIJKLMNOP")), f.end(50);
    vxs_set(e.ZEIGER$, text("r6g6u5r4d1l3d1r1d1l1r1u1f6e2h6d1f5d1h6d1f5")), f.end(51);
    // The soft keys: Fn delivers CHR$(n). The bounds and the step are doubles, K a single.
    {
        const double k_end = 10.0, k_step = 1.0;
        e.K = 1.0f, f.end(53);
        for (; static_cast<double>(e.K) <= k_end; e.K = static_cast<float>(e.K + k_step)) {
            // F1, F2, F3 and F8 thus arrive as characters 1, 2, 3 and 8, which the loop compares
            // with; the codes of the other six keys match no branch.
            key_assign(round_half_even_i32(e.K), func_chr(round_half_even_i32(e.K))), f.end(54);
            f.end(55);
        }
    }
    return_point_push(1);
    // Getting back the 1 pushed above means the legend ran to its normal end. A negative value
    // ends the program, and any other value leaves the body.
    if (const int32_t resume = editor_legend(); resume != 1) {
        if (resume < 0) {
            sub_end();
        }
        return;
    }
    f.end(57);
    SUB_LOADLEVEL(e.LEVELNR), f.end(58);

    // ---- Command loop ----
    for (;;) {
        f.end(59);
        // Saves the 16 by 16 pixels under the cursor before it is drawn; X = 2 covers pixels 16 to
        // 31.
        sub_graphics_get(e.X * 16 - 16, e.Y * 16 - 16, e.X * 16 - 16 + 15, e.Y * 16 - 16 + 15,
                         defspr_view(get_view), 0, 0),
            f.end(60);
        // Sets the point from which DRAW starts the pointer, 4 pixels inside the cell: X = 2 gives
        // 20, where the cell begins at 16.
        sub_pset(e.X * 16 - 12, e.Y * 16 - 12, 15, PSET_COLOR), f.end(61);
        sub_draw(e.ZEIGER$), f.end(62);
        // Upper-casing lets small letters choose tiles too.
        vxs_set(e.X$, vxs_ucase(func_input(1, 0, 0))), f.end(63);
        // Takes the cursor off before the key is acted on. Done later, it would paint the old
        // picture over a tile just placed or a level just loaded.
        sub_graphics_put(e.X * 16 - 16, e.Y * 16 - 16, defspr_view(put_view), PUT_ACTION_PSET, 0,
                         0),
            f.end(64);

        // The length test is needed because INSTR reports an empty search string as found, which
        // would place a tile without a letter.
        if (f.release(-(e.X$->length != 0) & -(func_instr(0, e.USER$, e.X$, 0) > 0))) {
            f.end(65);
            float tile = static_cast<float>(func_instr(0, e.USER$, e.X$, 0));
            SUB_CREATE(e.X, e.Y, tile), f.end(66);
        }
        if (f.release(is(e.X$, " "))) {
            f.end(68);
            SUB_DELETE(e.X, e.Y), f.end(69);
        }
        if (f.release(is(e.X$, "8"))) {
            f.end(71);
            // The row stays within 2 to 11; at the limit the key does nothing.
            if (-(e.Y > 2)) {
                f.end(72);
                e.Y = e.Y - 1, f.end(73);
            }
        }
        if (f.release(is(e.X$, "2"))) {
            f.end(76);
            if (-(e.Y < 11)) {
                f.end(77);
                e.Y = e.Y + 1, f.end(78);
            }
        }
        if (f.release(is(e.X$, "4"))) {
            f.end(81);
            if (-(e.X > 2)) {
                f.end(82);
                e.X = e.X - 1, f.end(83);
            }
        }
        if (f.release(is(e.X$, "6"))) {
            f.end(86);
            // The column stays within 2 to 15, so the cursor never reaches column 1 or 16.
            if (-(e.X < 15)) {
                f.end(87);
                e.X = e.X + 1, f.end(88);
            }
        }
        if (f.release(is(e.X$, func_chr(1)))) {
            f.end(91);
            // Level numbers run from 1 to 60 and do not wrap around.
            if (-(e.LEVELNR < 60)) {
                f.end(92);
                e.LEVELNR = e.LEVELNR + 1, f.end(93);
                locate(18, 33), f.end(94);
                print_statement({{text("  "), ';'}, {e.LEVELNR, ';'}}), f.end(95);
                SUB_LOADLEVEL(e.LEVELNR), f.end(96);
                e.X = 2, f.end(97);
                e.Y = 2, f.end(98);
            }
        }
        if (f.release(is(e.X$, func_chr(2)))) {
            f.end(101);
            if (-(e.LEVELNR > 1)) {
                f.end(102);
                e.LEVELNR = e.LEVELNR - 1, f.end(103);
                locate(18, 33), f.end(104);
                // Overwrites the number in place: going from 10 to 9, the blank PRINT adds after a
                // number covers the leftover 0.
                print_statement({{text("  "), ';'}, {e.LEVELNR, ';'}}), f.end(105);
                SUB_LOADLEVEL(e.LEVELNR), f.end(106);
                e.X = 2, f.end(107);
                e.Y = 2, f.end(108);
            }
        }
        if (f.release(is(e.X$, func_chr(3)))) {
            f.end(111);
            // The segment went back to the default after loading, so it must point at the levels
            // again for the offset below to fit.
            sub_defseg(array_varseg(__ARRAY_INTEGER_LEVELS), 1), f.end(112);
            // BSAVE of the levels, with the editor's own edits added to a version another
            // program wrote meanwhile; a save that worked ends the journal of unsaved edits.
            save_levels_merging(
                vxs_add(e.GAME$, text(".lev")),
                static_cast<int32_t>(array_varptr(__ARRAY_INTEGER_LEVELS, 2, 0, 0, 0)), 26962),
                journal_saved(), f.end(113);
            sub_defseg(0, 0), f.end(114);
        }
        // Quitting does not save the levels; this branch only closes files and restores the
        // 80-column text screen.
        if (f.release(is(e.X$, func_chr(8)))) {
            f.end(116);
            sub_defseg(0, 0), f.end(117);
            sub_close(0, 0), f.end(118);
            sub_clsDest(0, 0, 0, 0), f.end(119);
            vxg_screen(0, 0, 0, 0, 0, 1), f.end(120);
            vxsub_width(0, 80, 0, 1), f.end(121);
            sub_end();
        }
    }
}
