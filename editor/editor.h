// What the editor offers its `main` and korel-levels, which loads and draws the levels as the
// editor does: the program body, its routines, the variables they share and its three arrays.
#pragma once

#include <cstdint>

struct array_descriptor;
struct vxs;

// The editor's global variables. Singles are `float`; strings are runtime strings, made on the
// first statement that assigns them. The arrays SPRITES, LEVELS and DEFSPR live in emulated
// memory (below).
struct editor_state {
    float SCR = 0.0f;        // screen mode typed at the prompt; only 1 and 7 go on
    vxs* GAME$ = nullptr;    // base name of the data files
    vxs* GEX$ = nullptr;     // extension of the sprite file of the chosen mode
    float LEVELNR = 0.0f;    // level shown and edited, 1..60
    float X = 0.0f;          // cursor column of the grid, 2..15
    float Y = 0.0f;          // cursor row of the grid, 2..11
    vxs* USER$ = nullptr;    // the tile keys: the key at position n places tile n
    vxs* ZEIGER$ = nullptr;  // the cursor figure in the outline language
    float K = 0.0f;          // counter of the soft-key loop
    vxs* X$ = nullptr;       // the key of the current pass, upper-cased
};

extern editor_state editor;

// The editor: start screen, mode choice, loading and the command loop. Never returns.
void VXMAIN();

// The legend beside the level grid, reached through the return-point stack: the caller pushes
// its resume code, the routine pops it and hands it back (1 resume after the call, 0 leave the
// program body, -1 after error 3).
int32_t editor_legend();

// A frame of box or shade characters on the text screen, with an optional shadow. The arguments
// are read, never changed.
void SUB_MAKEWINDOW(float& ROW, float& COL, float& WIDE, float& HIGH, float& SHADOW, float& STYLE);

// Draws level L on the grid.
void SUB_LOADLEVEL(float& L);
// Puts tile T at cell (X, Y) of the level shown.
void SUB_CREATE(float& X, float& Y, float& T);
// Erases cell (X, Y) of the level shown (tile 13).
void SUB_DELETE(float& X, float& Y);

// ---- The editor's arrays ----
// SPRITES: single (0..32, 0..63), 64 image blocks of 132 bytes, in conventional memory.
extern array_descriptor* __ARRAY_SINGLE_SPRITES;
// LEVELS: 16-bit integer (0..60, 0..16, 0..12); each cell keeps the 61 level values side by side.
extern array_descriptor* __ARRAY_INTEGER_LEVELS;
// DEFSPR: single (0..32), the 132-byte block under the cursor, in the static heap.
extern array_descriptor* __ARRAY_SINGLE_DEFSPR;

// Places the editor's three arrays as its start-up does, in the order SPRITES, LEVELS, DEFSPR;
// each one only while it is not yet placed in the emulated memory of this run, so a second call
// changes nothing.
void place_editor_arrays();
