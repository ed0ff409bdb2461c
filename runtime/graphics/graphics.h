// What the graphics layer offers the editor and korel-levels: the graphics statements on the
// output page, with the coordinate mapping, pixels, lines and boxes, the logical window, the DRAW
// language and the GET and PUT image blocks.
#pragma once

#include <cstdint>
#include <vector>

struct array_descriptor;
struct img_struct;
struct vxs;

// ---- Coordinate mapping ----

// A logical coordinate of `page` as a pixel: through the logical window (single-precision product
// and sum) when one is set, then the view offset when a viewport or window is set, rounded.
int32_t pixel_x_of(const img_struct* page, float x);
int32_t pixel_y_of(const img_struct* page, float y);

// The same mapping without rounding, in double precision (the pen of DRAW keeps fractions).
double exact_pixel_x_of(const img_struct* page, float x);
double exact_pixel_y_of(const img_struct* page, float y);

// The inverse of the exact mapping: a pixel position back in logical coordinates.
float logical_x_of(const img_struct* page, double px);
float logical_y_of(const img_struct* page, double py);

// ---- Pixels, lines and boxes ----

// The clipper's results and the DRAW reader's position, shared by the line steppers and DRAW.
// Every member is written before it is read, so a run needs no reset of them. The substring stack
// of DRAW's X is part of the state (8192 entries, 128 KB), so no DRAW allocates; the scratch of
// DRAW's border fill is obtained on the first fill and only grows for a larger page.
struct draw_saved_string {
    const uint8_t* cp = nullptr;
    int32_t len = 0;
    int32_t i = 0;
};
inline constexpr int32_t draw_substring_stack_size = 8192;

struct graphics_state {
    int32_t lineclip_draw = 0;  // 0 nothing visible, 1 draw
    int32_t lineclip_x1 = 0;
    int32_t lineclip_y1 = 0;
    int32_t lineclip_x2 = 0;
    int32_t lineclip_y2 = 0;
    int32_t lineclip_skippixels = 0;  // pixels cut off at the start of the segment

    const uint8_t* sub_draw_cp = nullptr;  // bytes of the string DRAW reads
    int32_t sub_draw_len = 0;
    int32_t sub_draw_i = 0;
    int32_t draw_num_invalid = 0;
    int32_t draw_num_undefined = 0;

    draw_saved_string draw_substrings[draw_substring_stack_size] = {};
    int32_t draw_substring_count = 0;

    std::vector<uint8_t> fill_reached;  // one byte per pixel: 1 once the fill has taken it
    std::vector<int32_t> fill_spans;    // (y, left, right) of filled runs whose rows wait
};

extern graphics_state graphics;

// `sub_pset` and `sub_preset` flags.
inline constexpr int32_t PSET_STEP = 1;
inline constexpr int32_t PSET_COLOR = 2;
// `sub_line` flags and kinds.
inline constexpr int32_t LINE_FIRST_POINT = 1;
inline constexpr int32_t LINE_STEP_SECOND = 2;
inline constexpr int32_t LINE_STEP_FIRST = 4;
inline constexpr int32_t LINE_COLOR = 8;
inline constexpr int32_t LINE_STYLE = 16;
inline constexpr int32_t LINE_KIND_LINE = 0;
inline constexpr int32_t LINE_KIND_BOX = 1;
inline constexpr int32_t LINE_KIND_BOXFILL = 2;
// `vxg_sub_window` flags.
inline constexpr int32_t WINDOW_COORDINATES = 1;
inline constexpr int32_t WINDOW_SCREEN = 2;

// Stores one pixel of the output page, no checks: colour AND `pixel_mask` on a page of one byte
// per pixel.
void pset(int32_t x, int32_t y, uint32_t col);
// Reads one pixel of the input page, no checks.
uint32_t point(int32_t x, int32_t y);

void sub_pset(float x, float y, uint32_t col, int32_t passed);
void sub_preset(float x, float y, uint32_t col, int32_t passed);
void sub_line(float x1, float y1, float x2, float y2, uint32_t col, int32_t bf, uint32_t style,
              int32_t passed);

// Clips the segment against the inclusive rectangle; results in `graphics.lineclip_*`.
void lineclip(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left, int32_t top,
              int32_t right, int32_t bottom);
void vx32_line(float x1, float y1, float x2, float y2, uint32_t col, uint32_t style);
void fast_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col);
void vx32_boxfill(float x1, float y1, float x2, float y2, uint32_t col);
// Fills the inclusive rectangle of the output page, no mapping or clipping.
void fast_boxfill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col);

void vxg_sub_window(float x1, float y1, float x2, float y2, int32_t passed);

// ---- DRAW ----

void sub_draw(vxs* s);
double draw_num();
// The border fill behind DRAW's P: from the logical point (x, y) of the output page, colour `fill`
// up to pixels of colour `border`.
void draw_fill(float x, float y, uint32_t fill, uint32_t border);

// Image blocks
// (kept for the image-block statements; appended by their author)

// A view of a variable's bytes as GET and PUT receive it: where the bytes start and how many are
// there. The record is 12 bytes, the size the program reserves for it in the static heap.
#pragma pack(push, 4)
struct byte_element_struct {
    uint64_t address = 0;
    int32_t length = 0;  // never negative
};
#pragma pack(pop)
static_assert(sizeof(byte_element_struct) == 12);

// A view of `length` bytes at `address` (a negative length becomes 0): in a new record from the
// static heap (nullptr after error 504), or in `record`.
byte_element_struct* byte_element(uint64_t address, int32_t length);
byte_element_struct* byte_element(uint64_t address, int32_t length, byte_element_struct* record);
// The view of a whole array of `n` dimensions: its data start and all its bytes while it is
// allocated, else length 0.
byte_element_struct* byte_element_array(const array_descriptor* a, int32_t n, int32_t element_size,
                                        byte_element_struct* record);
// The view from element `element_number` to the end of the array (what an array element hands to
// GET and PUT): its address and the bytes from it to the array's end, 0 when not allocated.
byte_element_struct* byte_element_array_tail(const array_descriptor* a, int32_t n,
                                             int32_t element_size, int64_t element_number,
                                             byte_element_struct* record);

// Bytes of a packed w x h image at a colour depth, header included (0 for a depth that has no
// packed form): a 16x16 tile takes 68 bytes at 2 bits per pixel and 132 at 4.
int64_t image_block_bytes(int32_t bits_per_pixel, int64_t w, int64_t h);

// `sub_graphics_get` flags.
inline constexpr int32_t GET_STEP_FIRST = 1;   // first corner relative to the last point
inline constexpr int32_t GET_STEP_SECOND = 2;  // second corner relative to the last point
inline constexpr int32_t GET_OFF_PAGE = 4;     // corners may lie off the page (fill colour)
// `sub_graphics_put` flags; any bit above PUT_CLIP turns the key colour on.
inline constexpr int32_t PUT_STEP = 1;
inline constexpr int32_t PUT_CLIP = 2;
inline constexpr int32_t PUT_KEY_COLOR = 4;
// `sub_graphics_put` actions.
inline constexpr int32_t PUT_ACTION_XOR = 0;
inline constexpr int32_t PUT_ACTION_PSET = 1;
inline constexpr int32_t PUT_ACTION_PRESET = 2;
inline constexpr int32_t PUT_ACTION_AND = 3;
inline constexpr int32_t PUT_ACTION_OR = 4;
inline constexpr int32_t PUT_ACTION_XOR_ALSO = 5;

// GET: the rectangle (x1, y1)-(x2, y2) of the input page into the view as a packed image.
void sub_graphics_get(float x1, float y1, float x2, float y2, byte_element_struct* view,
                      uint32_t fill, int32_t flags);
// PUT: the packed image in the view onto the output page with its top-left pixel at (x, y).
void sub_graphics_put(float x, float y, byte_element_struct* view, int32_t action, uint32_t key,
                      int32_t flags);

// End of image blocks
