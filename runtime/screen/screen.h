// What the screen layer offers the layers above it (graphics, input, the frame, the window
// backend, the editor and korel-levels): surfaces and pages, the screen modes, palettes and fonts,
// text output and PRINT, colours, clearing and page copies, and the frames that the visible page
// is converted into, which the window backend presents.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

struct vxs;

// ---- Surfaces ----

// `flags` bits of a surface.
inline constexpr uint32_t FLAG_OWNS_PALETTE =
    1;                                           // `palette` is this surface's own and goes with it
inline constexpr uint32_t FLAG_SCREEN_PAGE = 2;  // a page of the current screen
inline constexpr uint32_t FLAG_OWNS_DATA = 4;    // `data` is this surface's own and goes with it

// One surface: a screen page or an off-screen image. A text page keeps two bytes per cell
// (character, then attribute) row by row; every legacy graphics mode keeps one byte per pixel,
// whatever its colour depth, so a pixel or a cell is one multiplication away. The record costs
// about 170 bytes; the table keeps 4096 of them from the start.
//
// The fields from `view_x1` through `draw_step_scale` are the per-page drawing state: switching
// the active page of a graphics screen carries them over as one block (`page_state_block_copy`).
struct img_struct {
    void* mem_lock = nullptr;      // lock record of the memory-block facility; none on our road
    uint64_t mem_lock_serial = 0;  // 0 = no lock
    uint8_t valid = 0;             // 1 while the slot holds a live surface
    uint8_t text = 0;              // 1 for a text page (cells), 0 for pixels
    uint8_t console = 0;           // 1 for the host console's surface
    uint16_t width = 0;            // pixels; columns on a text page
    uint16_t height = 0;           // pixels; rows on a text page
    uint8_t bytes_per_pixel = 0;   // 1 legacy graphics, 2 text, 4 for 32-bit surfaces
    uint8_t bits_per_pixel = 0;    // 1, 2, 4, 8; 16 text; 32
    uint32_t pixel_mask = 0;       // (1 << bits_per_pixel) - 1, or 0xFFFFFFFF at 32 bits
    uint16_t mode = 0;             // 0, 1, 2, 7..13, 32 or 256
    uint32_t color = 0;            // foreground: palette index, or 0xAARRGGBB at 32 bits
    uint32_t background_color = 0;
    uint32_t pen_color = 0;  // colour of the drawing statements
    uint32_t font = 0;       // indexes fontwidth, fontheight, fontflags
    int16_t top_row = 0;     // text viewport, 1-based, inclusive
    int16_t bottom_row = 0;
    int16_t cursor_x = 0;  // text cursor column, 1-based
    int16_t cursor_y = 0;  // text cursor row, 1-based
    uint8_t cursor_show = 0;
    uint8_t cursor_firstvalue = 0;  // cursor start scan line 0..31
    uint8_t cursor_lastvalue = 0;   // cursor stop scan line 0..31
    uint8_t* data = nullptr;        // width*height*bytes_per_pixel bytes, row-major
    uint32_t flags = 0;
    uint32_t* palette = nullptr;  // 256 entries 0xAARRGGBB; none at 32 bits
    int32_t clear_color = 0;      // transparent colour of image operations, -1 none
    uint8_t no_blend = 0;
    uint8_t pending_wrap =
        0;                  // 1: a line end is due before the next output; 2: the same after LOCATE
    uint8_t printmode = 0;  // glyph painting: 1 foreground, 2 background, 3 both
    // ---- page state block ----
    int32_t view_x1 = 0;  // graphics viewport, inclusive pixel corners
    int32_t view_y1 = 0;
    int32_t view_x2 = 0;
    int32_t view_y2 = 0;
    int32_t view_offset_x = 0;
    int32_t view_offset_y = 0;
    float x = 0.0f;  // last graphics point, logical coordinates
    float y = 0.0f;
    uint8_t clipping_or_scaling = 0;  // 0 none, 1 viewport, 2 logical window
    float scaling_x = 0.0f;
    float scaling_y = 0.0f;
    float scaling_offset_x = 0.0f;
    float scaling_offset_y = 0.0f;
    float window_x1 = 0.0f;
    float window_y1 = 0.0f;
    float window_x2 = 0.0f;
    float window_y2 = 0.0f;
    double draw_angle = 0.0;       // DRAW rotation in degrees
    double draw_step_scale = 0.0;  // DRAW step scale factor
};

// Copies the drawing state block (`view_x1` .. `draw_step_scale`) from one surface to another.
void page_state_block_copy(img_struct* to, const img_struct* from);

// ---- Fonts and palettes ----

// Font numbers name the cell geometry of a built-in font: 8 (8x8), 14 (8x14), 16 (8x16) and the
// doubled-width 9 (16x8), 15 (16x14), 17 (16x16). Larger numbers are loaded fonts.
inline constexpr int32_t font_table_size = 64;
inline constexpr int32_t fontflags_fixed_pitch = 16;

// ---- The screen state ----

// Everything that makes up the screen: the surface table with its free stack, the screen-page
// table with the visible, output and input pages, the settings WIDTH leaves for the next text
// screen, the built-in palettes and font metrics, and the hand-shake with the converter.
// `runtime_init` value-initialises it and `screen_init` builds the start-up screen.
struct screen_state {
    // Surface table: slots 0 and 1 stay reserved so that handles 0 and -1 name no surface. It
    // grows in blocks of 4096 records at its end, where a deque moves no record: a pointer to a
    // surface (the visible page the converter reads on another thread, too) stays good.
    std::deque<img_struct> img;
    int32_t nimg = 0;           // capacity of `img`
    int32_t nextimg = 0;        // next never-used slot
    std::vector<int32_t> fimg;  // stack of freed slots
    int32_t nfimg = 0;          // capacity of `fimg`
    int32_t lastfimg = -1;      // top of `fimg`, -1 when empty

    // Screen pages: slot of each page number, 0 = not made yet.
    std::vector<int32_t> page = std::vector<int32_t>(1, 0);
    int32_t pages = 1;
    img_struct* display_page = nullptr;  // the visible page
    int32_t display_page_index = 0;
    img_struct* write_page = nullptr;  // the output page of text and graphics statements
    int32_t write_page_index = 0;
    img_struct* read_page = nullptr;  // the input page of POINT and GET
    int32_t read_page_index = 0;
    int32_t sub_screen_keep_page0 = 0;  // page 0 is the program's surface, not ours to free
    int32_t last_active_page = 0;       // active page number of the last page switch

    // Text geometry WIDTH leaves for the next rebuild of the text screen, -1 = not set.
    int32_t sub_screen_width_in_characters = -1;
    int32_t sub_screen_height_in_characters = -1;
    int32_t sub_screen_font = -1;

    // 1 until the first real screen change: a LOCATE to rows 26..50 then turns 80x25 into 80x50.
    int32_t width8050switch = 1;

    // Cleared on every screen change so that the converter redraws the whole text screen.
    std::atomic<int32_t> screen_last_valid{0};
    // Hand-shake around a rebuild: 0 free, 1 asked for by the program thread, 2 granted by the
    // converter, which leaves the pages alone while it is non-zero.
    std::atomic<int32_t> lock_display{0};
    // Set by the frame once every thread runs.
    std::atomic<int32_t> lock_display_required{0};
    // Set by the presentation code while its converter runs on the main-loop thread. Without a
    // converter (headless tests, no window) nobody would ever answer the hand-shake, so a rebuild
    // waits for the answer only while this is set.
    std::atomic<int32_t> display_converter_running{0};

    // Built-in colours, alpha 0xFF: the 256-colour default table (its first 16 are the standard
    // colours) and the 64 EGA colours.
    uint32_t palette_256[256] = {};
    uint32_t palette_64[64] = {};

    // Font metrics by font number; width 0 marks a proportional font.
    int32_t fontwidth[font_table_size] = {};
    int32_t fontheight[font_table_size] = {};
    int32_t fontflags[font_table_size] = {};

    // The surfaces' own pixel memory and palettes go with the table.
    screen_state() = default;
    screen_state(const screen_state&) = delete;
    screen_state& operator=(const screen_state&) = delete;
    ~screen_state();
};

extern screen_state screen;

// What the screen asks of the layers above it: the function-key line on the bottom row drawn
// again whenever it clears or rebuilds the rows under it. The line is the keyboard's: it installs
// the redraw as it is reset, before any thread runs. Nothing installed, nothing is drawn.
struct screen_hooks {
    void (*redraw_key_line)() = nullptr;
};
void screen_install_hooks(const screen_hooks& hooks);

// Start-up screen: mode 0, the 80x25 text page in emulated memory, blank, cursor hidden.
void screen_init();

// The converter: turns the visible page into a 32-bit frame (main-loop thread).
void display();
// Whether the converter's frame of an unchanged page changes with the clock as well as with the
// blink counter (mode 10's palette blinks by the clock).
bool display_follows_the_clock();
// Whether a turn of the blink phase changes the converter's frame of the visible page: a text
// page with its cursor shown or with a blinking character. A graphics page never blinks by the
// counter.
bool display_blink_shows();

// What the program and the keys ask of the window image: the full-screen setting, its
// smoothing, and a forced rebuild of the next frame. Written by `sub__fullscreen` and the
// full-screen key, consumed by the converter and the presenter.
struct display_requests_state {
    std::atomic<int32_t> full_screen{0};       // 0 windowed, 1 stretched, 2 square pixels
    std::atomic<int32_t> full_screen_set{-1};  // pending setting, -1 when none
    std::atomic<int32_t> fullscreen_smooth{0};
    std::atomic<int32_t> fullscreen_allowedmode{0};
    std::atomic<int32_t> fullscreen_allowedsmooth{0};
    std::atomic<int32_t> force_display_update{0};
    // Beats of the main loop's conversion (whether or not it converted); bit 3 is the blink
    // phase. The extra conversions for a program that starts to wait for a key do not count.
    std::atomic<uint32_t> frame{0};
};

extern display_requests_state display_requests;

// ---- Surface management ----
int32_t newimg();            // takes a slot and marks it valid; 0 after error 502
int32_t freeimg(int32_t i);  // 1 when slot i was live and is free now
int32_t imgframe(uint8_t* memory, int32_t w, int32_t h, int32_t mode);  // 0 on failure
int32_t imgnew(int32_t w, int32_t h, int32_t mode);                     // 0 on failure
void imgrevert(int32_t i);
int32_t selectfont(int32_t font, img_struct* s);
void restorepalette(img_struct* s);
void defaultcolors();
void validatepage(int32_t n);
// Frees a surface's own memory and palette as its flags say, then its slot.
void free_surface(int32_t i);

// The surface a handle names: -i is slot i, n >= 0 screen page n (made on demand). An invalid
// negative handle raises `invalid_handle_error` and gives nullptr.
img_struct* surface_of_handle(int32_t handle, int32_t invalid_handle_error);
// The same as a slot index, 0 when the handle names no surface.
int32_t slot_of_handle(int32_t handle, int32_t invalid_handle_error);

// Glyph pixels of a built-in font: row r of character `code` starts at the result + r * 8, one
// byte per pixel (0 or 255), 8 source pixels; fonts 16 pixels wide show each pixel twice.
const uint8_t* font_glyph(uint32_t font, uint8_t code);

// ---- Statements: screen and width ----
void vxg_screen(int32_t mode, int32_t color_switch, int32_t active_page, int32_t visual_page,
                int32_t reserved, int32_t passed);
void vxsub_width(int32_t target, int32_t columns, int32_t rows, int32_t passed);

// ---- Colours, clearing and page copies ----
void vxg_sub_color(uint32_t fg, uint32_t bg, uint32_t border, int32_t passed);
void vxg_palette(int32_t attribute, int32_t colour, int32_t passed);
void sub_cls(int32_t method, uint32_t colour, int32_t passed);
void sub_clsDest(int32_t method, uint32_t colour, int32_t destination, int32_t passed);
void sub_pcopy(int32_t source, int32_t destination);
int32_t func__dest();
void sub__dest(int32_t handle);
int32_t func__source();
void sub__source(int32_t handle);
int32_t func__newimage(int32_t w, int32_t h, int32_t mode, int32_t passed);
int32_t func__copyimage(int32_t handle, int32_t mode, int32_t passed);
void sub__freeimage(int32_t handle, int32_t passed);

// ---- Text output ----
// (printing on the output page, the text cursor, LOCATE, VIEW PRINT and the PRINT statement)

// While either switch is set every byte prints as its glyph: `no_control_characters` while the
// function-key line draws its labels, `no_control_characters2` after _CONTROLCHR OFF.
struct text_output_state {
    int32_t no_control_characters = 0;
    int32_t no_control_characters2 = 0;
};

extern text_output_state text_output;

// Resets the switches to their start-up values (control characters on).
void text_output_init();

// PRINT of one string; a non-zero `line_end` finishes with a line end.
void vxs_print(vxs* text, int32_t line_end);
// Starts a new line first when `text` would not fit on the rest of the current one.
void makefit(vxs* text);
// Paints one character at the cursor without moving it.
void printchr(int32_t code);
int32_t chrwidth(uint32_t code);
// Cursor to the start of the next row, scrolling the text viewport when needed.
void newline();
// PRINT's comma: on to the next 14-column print zone.
void tab();
// LOCATE: `passed` bits 0..4 flag row, column, cursor, start and stop.
void vxg_sub_locate(int32_t row, int32_t column, int32_t cursor, int32_t start, int32_t stop,
                    int32_t passed);
// VIEW PRINT; `passed` 0 = no rows given (the whole screen).
void vxg_sub_view_print(int32_t top, int32_t bottom, int32_t passed);
int32_t func_pos(int32_t dummy);
int32_t func_csrlin();
// 2 switches control characters off, any other value on.
void sub__controlchr(int32_t value);
int32_t func__controlchr();
// Width of `text` on the output page, or on the surface `handle` names when `passed` bit 0 is
// set: columns on a text page, pixels on a graphics page.
int32_t func__printwidth(vxs* text, int32_t handle, int32_t passed);

// One item of a PRINT statement and the separator after it: ';', ',' or 0 for none. A number
// prints as its text followed by one space.
struct print_item {
    vxs* text = nullptr;
    char separator = 0;

    print_item(vxs* item_text, char separator_after = 0)
        : text(item_text), separator(separator_after) {}
    print_item(float number, char separator_after = 0);
};

// A whole PRINT statement, so that the program body keeps one line per statement:
//   PRINT TL; FILL; TR;        print_statement({{TL, ';'}, {FILL, ';'}, {TR, ';'}});
//   PRINT "  "; LEVELNR;       print_statement({{vxs_new_txt("  "), ';'}, {LEVELNR, ';'}});
//   PRINT                      print_statement({});
// The items are evaluated before the call; with an error pending nothing is printed.
void print_statement(std::initializer_list<print_item> items);

// Presentation
// (the converter that turns the visible page into 32-bit frames, the three-slot exchange of
// finished frames, the presenter's layout of a frame in the window, and the display statements)

// ---- The frame source: the presenter's side of the frame exchange ----

// The presenter's pick of the frame to draw (slot selection of the window thread): the newest
// ready frame newer than the one shown becomes the one shown and every older finished frame is
// freed. Returns the slot to draw, or -1 when no frame exists; `newly_shown` tells whether it
// changed.
int32_t display_frame_take(bool* newly_shown);

// The frame in a slot the presenter has taken: width x height pixels 0xAARRGGBB, top row first,
// and its order number. It stays put until the presenter takes another. When `band_since` is
// not 0 the frame differs from the frame of that order only within the pixel rows `band_first`
// to `band_first + band_height - 1` and the columns `band_left` to `band_left + band_width - 1`
// (a text frame whose other cells are as they were); 0: the frame may differ anywhere.
struct display_frame_view {
    const uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint64_t order = 0;
    uint64_t band_since = 0;
    int32_t band_first = 0;
    int32_t band_height = 0;
    int32_t band_left = 0;
    int32_t band_width = 0;
};
display_frame_view display_frame_shown(int32_t slot);
// Order of the last frame the converter finished or discarded.
uint64_t display_frame_last_converted();
// Order of the last frame the converter published (not discarded): the presenter has something
// new to show while the frame it drew last is older.
uint64_t display_frame_last_published();

// Back to the start-up state: every slot free and empty, nothing converted yet.
void presentation_init();

// Where a frame of `frame_width` x `frame_height` lands in a window of `window_width` x
// `window_height` for the full-screen setting in force (`display_requests`; `resize_auto` scales
// a windowed frame too): the destination rectangle, its scale, filtering and letterbox bars.
// Plain arithmetic that runs without a window; the presenter keeps the result.
struct frame_placement {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
    int32_t scaled_width = 0;
    int32_t scaled_height = 0;
    float x_scale = 1.0f;
    float y_scale = 1.0f;
    int32_t smooth = 0;
    int32_t letterbox = 0;  // 0 none, 1 bars left and right, 2 above and below
};
frame_placement place_frame(int32_t frame_width, int32_t frame_height, int32_t window_width,
                            int32_t window_height, int32_t resize_auto);
// 1: orthographic 2D drawing, one unit per window pixel, origin top left; 0: forget the set-up.
void set_view(int32_t kind);

// The ceiling of `max_fps` presents a second, for a sustained stream only: a frame waits only
// when two others were presented within the last 1/`max_fps` s, so the one frame that answers a
// key right after a blink's present is shown at once, while a stream of frames still gets no
// more than `max_fps` a second. (A budget of one frame: each present spends an interval, the
// clock earns it back, and no more than one interval is kept in hand.) Window thread only.
struct present_ceiling {
    using clock = std::chrono::steady_clock;

    // The earliest time the next present may happen.
    clock::time_point earliest(double max_fps) const;
    void presented(clock::time_point at, double max_fps);

    // When the budget will have earned back every interval spent: presents may come as early as
    // one interval before it.
    clock::time_point spent_until{};
};

// _DISPLAY, _AUTODISPLAY and the full-screen queries.
void sub__display();
void sub__autodisplay();
int32_t func__autodisplay();
int32_t func__fullscreen();
int32_t func__fullscreensmooth();
