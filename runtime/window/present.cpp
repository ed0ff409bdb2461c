// The presenter on the window thread: takes the newest finished frame, keeps the window the
// frame's size or applies the full-screen setting, uploads the frame as a texture and draws it
// scaled and letter-boxed; the reshape callback and the 2D view.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glx.h>

#include "runtime/frame/frame.h"
#include "runtime/screen/screen.h"
#include "runtime/window/window.h"
#include "runtime/window/window_internal.h"

namespace {

// A texture made from a frame. `texture_width` and `texture_height` are the texture's own size,
// larger than the frame's when it had to be padded to powers of two.
struct hardware_img {
    bool valid = false;
    GLuint texture = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t texture_width = 0;
    int32_t texture_height = 0;
};

constexpr int32_t hardware_img_count = 4;
hardware_img hardware_imgs[hardware_img_count];

// The texture of the frame drawn now and the frame it came from.
int32_t software_screen_hardware_frame = -1;
uint64_t software_screen_hardware_frame_order = 0;

int32_t view_kind = 0;
bool in_display_request = false;

// The presents so far, for the ceiling of `max_fps` a second over a stream of frames.
present_ceiling ceiling;

void ask_redisplay() {
    window_library_work_asked();
    glutPostRedisplay();
}

// Whether the window shows the drawn frame whole, as the last swap left it and the band copies
// since then kept it: only then may a frame that differs in a band of rows be shown by redrawing
// and copying that band alone. A reshape (and with it every full-screen change) ends it; a full
// draw and swap brings it back. Uncovered parts are redrawn whole by the window system's request.
bool window_intact = false;

// Whether some of the window can be seen. The window library draws only such a window: asked to
// redraw one that is hidden or wholly covered it does nothing, and the idle pass, finding the
// same frame unshown on every return, would ask again without end (a covered window spun a core
// while it was sent keys). What is new waits until the window can be seen again.
bool window_seen = true;

// Where the last whole draw put the frame: a band is drawn only into the same placement (a change
// between full-screen settings can move or scale the frame without a reshape).
struct drawn_placement {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float x_scale = 0.0f, y_scale = 0.0f;
    int32_t smooth = 0, letterbox = 0, window_width = 0, window_height = 0;
    bool operator==(const drawn_placement&) const = default;
};
drawn_placement intact_placement;

drawn_placement current_placement() {
    const presenter_state& p = presenter;
    return {p.environment_2d__screen_x1,      p.environment_2d__screen_y1,
            p.environment_2d__screen_x2,      p.environment_2d__screen_y2,
            p.environment_2d__screen_x_scale, p.environment_2d__screen_y_scale,
            p.environment_2d__screen_smooth,  p.environment_2d__letterbox,
            p.environment__window_width,      p.environment__window_height};
}

// The window system's copy of a rectangle of the back buffer to the front, which leaves the rest
// of the front buffer as it is; null where the display does not offer it.
using copy_sub_buffer_function = void (*)(Display*, GLXDrawable, int, int, int, int);
copy_sub_buffer_function copy_sub_buffer = nullptr;
bool copy_sub_buffer_looked_up = false;

copy_sub_buffer_function find_copy_sub_buffer() {
    if (!copy_sub_buffer_looked_up) {
        copy_sub_buffer_looked_up = true;
        Display* display = glXGetCurrentDisplay();
        const char* extensions = display != nullptr
                                     ? glXQueryExtensionsString(display, DefaultScreen(display))
                                     : nullptr;
        if (extensions != nullptr &&
            std::strstr(extensions, "GLX_MESA_copy_sub_buffer") != nullptr) {
            copy_sub_buffer = reinterpret_cast<copy_sub_buffer_function>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
        }
    }
    return copy_sub_buffer;
}

uint32_t next_power_of_two(uint32_t v) {
    uint32_t p = 1;
    while (p < v) {
        p <<= 1;
    }
    return p;
}

// The frame at the top left of a power-of-two buffer, its last column repeated once to the right
// and its last row once below, so that filtering at the frame's edge sees no stray texels.
void pad_to_power_of_two(const uint32_t* pixels, int32_t w, int32_t h, int32_t pw, int32_t ph,
                         std::vector<uint32_t>& padded) {
    padded.assign(static_cast<size_t>(pw) * ph, 0);
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(&padded[static_cast<size_t>(y) * pw], &pixels[static_cast<size_t>(y) * w],
                    static_cast<size_t>(w) * sizeof(uint32_t));
        if (w < pw) {
            padded[static_cast<size_t>(y) * pw + w] = pixels[static_cast<size_t>(y) * w + w - 1];
        }
    }
    if (h < ph) {
        std::memcpy(&padded[static_cast<size_t>(h) * pw], &padded[static_cast<size_t>(h - 1) * pw],
                    static_cast<size_t>(pw) * sizeof(uint32_t));
    }
}

// The texture over the window rectangle (x1, y1) + (w, h), texture coordinates (s1, t1)-(s2, t2),
// as two triangles with blending, depth test and culling off.
void draw_texture(GLuint texture, bool smooth, float x1, float y1, float w, float hh, float s1,
                  float t1, float s2, float t2) {
    const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_TRIANGLES);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y1);
    glTexCoord2f(s2, t1);
    glVertex2f(x1 + w, y1);
    glTexCoord2f(s1, t2);
    glVertex2f(x1, y1 + hh);
    glTexCoord2f(s2, t1);
    glVertex2f(x1 + w, y1);
    glTexCoord2f(s2, t2);
    glVertex2f(x1 + w, y1 + hh);
    glTexCoord2f(s1, t2);
    glVertex2f(x1, y1 + hh);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

// One unit per window pixel, origin top left.
void ortho_view(int32_t width, int32_t height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Only colour: the window has no depth buffer and no samples (the frame and the bars lie on
// whole pixels, so single-sampled rasterisation gives the same image).
void clear_window() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

presenter_state presenter;

void prepare_environment_2d() {
    presenter_state& p = presenter;
    const frame_placement placed =
        place_frame(p.environment_2d__screen_width, p.environment_2d__screen_height,
                    p.environment__window_width, p.environment__window_height, p.resize_auto);
    p.environment_2d__screen_x1 = placed.x1;
    p.environment_2d__screen_y1 = placed.y1;
    p.environment_2d__screen_x2 = placed.x2;
    p.environment_2d__screen_y2 = placed.y2;
    p.environment_2d__screen_scaled_width = placed.scaled_width;
    p.environment_2d__screen_scaled_height = placed.scaled_height;
    p.environment_2d__screen_x_scale = placed.x_scale;
    p.environment_2d__screen_y_scale = placed.y_scale;
    p.environment_2d__screen_smooth = placed.smooth;
    p.environment_2d__letterbox = placed.letterbox;
}

// Makes a texture of width x height pixels 0xAARRGGBB (in memory the bytes B, G, R, A); -1 when
// no record is free.
int32_t new_hardware_img(int32_t width, int32_t height, const uint32_t* pixels, int32_t) {
    int32_t handle = -1;
    for (int32_t i = 0; i < hardware_img_count; ++i) {
        if (!hardware_imgs[i].valid) {
            handle = i;
            break;
        }
    }
    if (handle < 0) {
        return -1;
    }
    hardware_img& h = hardware_imgs[handle];
    h = hardware_img{};
    h.valid = true;
    h.width = width;
    h.height = height;
    h.texture_width = width;
    h.texture_height = height;
    glGenTextures(1, &h.texture);
    glBindTexture(GL_TEXTURE_2D, h.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    if (glGetError() == GL_NO_ERROR) {
        return handle;
    }
    // An implementation without non-power-of-two textures gets a padded copy.
    const auto pw = static_cast<int32_t>(next_power_of_two(static_cast<uint32_t>(width)));
    const auto ph = static_cast<int32_t>(next_power_of_two(static_cast<uint32_t>(height)));
    static std::vector<uint32_t> padded;
    pad_to_power_of_two(pixels, width, height, pw, ph, padded);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pw, ph, 0, GL_BGRA, GL_UNSIGNED_BYTE, padded.data());
    if (glGetError() == GL_NO_ERROR) {
        h.texture_width = pw;
        h.texture_height = ph;
        return handle;
    }
    // Neither fits: the implementation cannot hold a texture of the frame's size.
    char message[64];
    std::snprintf(message, sizeof(message), "No texture of %ix%i pixels", width, height);
    gui_alert(message, "Alert", "ok");
    glDeleteTextures(1, &h.texture);
    h = hardware_img{};
    return -1;
}

// Uploads a new frame of the same size into an existing unpadded texture, which spares the
// driver a new texture object for every frame: its rows `first_row` to `first_row + rows - 1`
// (all rows when `rows` is negative); false when the texture cannot take it.
bool replace_hardware_img_pixels(int32_t handle, int32_t width, int32_t height,
                                 const uint32_t* pixels, int32_t first_row = 0, int32_t rows = -1) {
    if (handle < 0 || handle >= hardware_img_count || !hardware_imgs[handle].valid) {
        return false;
    }
    const hardware_img& h = hardware_imgs[handle];
    if (h.width != width || h.height != height || h.texture_width != width ||
        h.texture_height != height) {
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, h.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    while (glGetError() != GL_NO_ERROR) {
    }
    if (rows < 0) {
        first_row = 0;
        rows = height;
    }
    if (first_row < 0 || rows > height - first_row) {
        return false;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first_row, width, rows, GL_BGRA, GL_UNSIGNED_BYTE,
                    pixels + static_cast<size_t>(first_row) * width);
    return glGetError() == GL_NO_ERROR;
}

void free_hardware_img(int32_t handle) {
    if (handle < 0 || handle >= hardware_img_count || !hardware_imgs[handle].valid) {
        return;
    }
    glDeleteTextures(1, &hardware_imgs[handle].texture);
    hardware_imgs[handle] = hardware_img{};
}

// Draws the texture's frame (0, 0)-(width - 1, height - 1) into the destination rectangle.
void hardware_img_put(int32_t handle) {
    if (handle < 0) {
        gui_alert("Invalid software_screen_hardware_frame!!", "Alert", "ok");
        return;
    }
    if (handle >= hardware_img_count || !hardware_imgs[handle].valid) {
        gui_alert("Invalid software_screen_hardware_frame!", "Alert", "ok");
        return;
    }
    const presenter_state& p = presenter;
    const hardware_img& h = hardware_imgs[handle];
    const float xs = p.environment_2d__screen_x_scale;
    const float ys = p.environment_2d__screen_y_scale;
    const float x1 = std::lround(0.0f * xs) + static_cast<float>(p.environment_2d__screen_x1);
    const float y1 = std::lround(0.0f * ys) + static_cast<float>(p.environment_2d__screen_y1);
    const float w = std::floor(static_cast<float>(h.width) * xs + 0.99f);
    const float hh = std::floor(static_cast<float>(h.height) * ys + 0.99f);
    const float s1 = 0.01f / static_cast<float>(h.texture_width);
    const float t1 = 0.01f / static_cast<float>(h.texture_height);
    const float s2 = (static_cast<float>(h.width) - 1.0f + 0.99f) / h.texture_width;
    const float t2 = (static_cast<float>(h.height) - 1.0f + 0.99f) / h.texture_height;
    draw_texture(h.texture, p.environment_2d__screen_smooth != 0, x1, y1, w, hh, s1, t1, s2, t2);
}

namespace {

void black_rectangle(float x1, float y1, float x2, float y2) {
    glBegin(GL_TRIANGLES);
    glVertex2f(x1, y1);
    glVertex2f(x2, y1);
    glVertex2f(x1, y2);
    glVertex2f(x2, y1);
    glVertex2f(x2, y2);
    glVertex2f(x1, y2);
    glEnd();
}

void draw_letterbox() {
    const presenter_state& p = presenter;
    const auto ww = static_cast<float>(p.environment__window_width);
    const auto wh = static_cast<float>(p.environment__window_height);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    if (p.environment_2d__letterbox == 1) {
        black_rectangle(0.0f, 0.0f, static_cast<float>(p.environment_2d__screen_x1), wh);
        black_rectangle(static_cast<float>(p.environment_2d__screen_x2 + 1), 0.0f, ww, wh);
    } else if (p.environment_2d__letterbox == 2) {
        black_rectangle(0.0f, 0.0f, ww, static_cast<float>(p.environment_2d__screen_y1));
        black_rectangle(0.0f, static_cast<float>(p.environment_2d__screen_y2 + 1), ww, wh);
    }
}

// The window follows the frame's size while windowed; a change of the full-screen setting is
// applied once no reshape is outstanding.
void size_window() {
    presenter_state& p = presenter;
    display_requests_state& d = display_requests;
    if (d.full_screen.load() == 0 && d.full_screen_set.load() == -1) {
        const int32_t target_x = p.environment_2d__screen_width;
        const int32_t target_y = p.environment_2d__screen_height;
        bool changed = false;
        if (target_x != p.resize_snapback_x || target_y != p.resize_snapback_y) {
            changed = true;
        }
        p.resize_snapback_x = target_x;
        p.resize_snapback_y = target_y;
        if ((p.display_x != target_x || p.display_y != target_y) &&
            (p.resize_snapback != 0 || changed)) {
            window_library_work_asked();
            glutReshapeWindow(target_x, target_y);
            ask_redisplay();
            p.resize_pending = 1;
        }
    }
    const int32_t pending = d.full_screen_set.load();
    if (p.resize_pending == 0 && pending != -1) {
        if (pending == 0) {
            if (d.full_screen.load() != 0) {
                window_library_work_asked();
                glutLeaveFullScreen();
                glutReshapeWindow(p.environment_2d__screen_width, p.environment_2d__screen_height);
                ask_redisplay();
                p.resize_pending = 1;
            }
            d.full_screen.store(0);
        } else {
            if (d.full_screen.load() == 0) {
                window_library_work_asked();
                glutFullScreen();
            }
            d.full_screen.store(pending);
        }
        d.full_screen_set.store(-1);
    }
}

}  // namespace

void set_view(int32_t kind) {
    if (kind == 0) {
        view_kind = 0;
        return;
    }
    if (view_kind == kind) {
        return;
    }
    ortho_view(presenter.environment__window_width, presenter.environment__window_height);
    view_kind = kind;
}

namespace {

// The window pixels a rectangle of frame pixels lands on, in window coordinates from the bottom
// left (as the scissor and the copy take them); `height` 0 when nothing of the window is left.
// It is widened by two pixels each way for the rounding of a scaled frame, and a smoothed one by
// half a frame pixel more: each window pixel there blends the frame pixels nearest to it.
struct window_band {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The window pixels [first, last) along one axis that frame pixels [start, start + count) land
// on, from `origin` at `scale`.
struct window_span {
    int32_t first = 0;
    int32_t last = 0;
};

window_span span_in_window(int32_t start, int32_t count, float origin, float scale, bool smooth,
                           int32_t window_size) {
    const float reach = smooth ? 0.5f * scale : 0.0f;
    const int32_t first = std::max(
        0,
        static_cast<int32_t>(std::floor(origin + static_cast<float>(start) * scale - reach)) - 2);
    const int32_t last = std::min(
        window_size, static_cast<int32_t>(
                         std::ceil(origin + static_cast<float>(start + count) * scale + reach)) +
                         2);
    return {first, last};
}

window_band band_in_window(const display_frame_view& shown) {
    const presenter_state& p = presenter;
    const bool smooth = p.environment_2d__screen_smooth != 0;
    const int32_t wh = p.environment__window_height;
    const window_span rows = span_in_window(shown.band_first, shown.band_height,
                                            static_cast<float>(p.environment_2d__screen_y1),
                                            p.environment_2d__screen_y_scale, smooth, wh);
    const window_span columns = span_in_window(
        shown.band_left, shown.band_width, static_cast<float>(p.environment_2d__screen_x1),
        p.environment_2d__screen_x_scale, smooth, p.environment__window_width);
    if (rows.last <= rows.first || columns.last <= columns.first) {
        return {};
    }
    return {columns.first, wh - rows.last, columns.last - columns.first, rows.last - rows.first};
}

// The frame pixels that window pixels [first, first + count) along one axis are drawn from, from
// `origin` at `scale`: those they land in and the neighbour each way that a smoothed scale blends.
window_span frame_span(int32_t first, int32_t count, float origin, float scale,
                       int32_t frame_size) {
    const int32_t from =
        static_cast<int32_t>(std::floor((static_cast<float>(first) - origin) / scale)) - 1;
    const int32_t to =
        static_cast<int32_t>(std::ceil((static_cast<float>(first + count) - origin) / scale)) + 1;
    return {std::clamp(from, 0, frame_size), std::clamp(to, 0, frame_size)};
}

// The band's window pixels from the top left, and the frame pixels they are drawn from.
void band_rectangles(const display_frame_view& shown, const window_band& band,
                     band_rectangle& window, band_rectangle& source) {
    const presenter_state& p = presenter;
    window = {band.x, p.environment__window_height - band.y - band.height, band.width, band.height};
    const window_span columns =
        frame_span(window.left, window.width, static_cast<float>(p.environment_2d__screen_x1),
                   p.environment_2d__screen_x_scale, shown.width);
    const window_span rows =
        frame_span(window.top, window.height, static_cast<float>(p.environment_2d__screen_y1),
                   p.environment_2d__screen_y_scale, shown.height);
    source = {columns.first, rows.first, columns.last - columns.first, rows.last - rows.first};
}

// A frame put into the window: its time for the ceiling, and the counts the window tests read
// (a band's counted apart as well).
void count_present(bool band) {
    ceiling.presented(std::chrono::steady_clock::now(), frame_private.max_fps);
    window_presents.fetch_add(1);
    if (band) {
        window_band_presents.fetch_add(1);
    }
}

// While the program is paused the window keeps the image it showed as the pause began: newer
// frames wait in the exchange for the end of the pause, and a window that needs drawing (it was
// uncovered, or resized) has that image drawn whole from its texture again.
void repaint_held_image() {
    presenter_state& p = presenter;
    if (software_screen_hardware_frame < 0) {
        return;  // nothing was shown before the pause
    }
    if (p.environment__window_width != p.display_x || p.environment__window_height != p.display_y) {
        set_view(0);
    }
    p.environment__window_width = p.display_x;
    p.environment__window_height = p.display_y;
    prepare_environment_2d();
    set_view(1);
    clear_window();
    hardware_img_put(software_screen_hardware_frame);
    if (p.environment_2d__letterbox != 0) {
        draw_letterbox();
    }
    glutSwapBuffers();
    count_present(false);
    window_intact = true;
    intact_placement = current_placement();
    band_image_forget();
}

// Draws the newest frame and shows it. With `band_allowed`, a frame that differs from the one
// drawn only in a band (a rectangle of its pixels), in a window that shows the drawn frame whole
// and keeps its size, has that band alone uploaded, drawn (the same drawing as the whole, held to
// the band by the scissor) and copied to the front; anything else is drawn whole and swapped.
void present(bool band_allowed) {
    if (in_display_request) {
        return;
    }
    in_display_request = true;
    presenter_state& p = presenter;
    if (frame.suspend_program.load() != 0) {
        repaint_held_image();
        in_display_request = false;
        return;
    }

    bool newly_shown = false;
    const int32_t slot = display_frame_take(&newly_shown);
    if (slot < 0) {
        in_display_request = false;
        return;
    }
    // Every call draws: the idle pass asks only when there is something new, and the window
    // system asks when the window needs it (uncovered, resized).
    (void)newly_shown;
    const display_frame_view shown = display_frame_shown(slot);
    const uint64_t converted = display_frame_last_converted();
    const bool same_layout = shown.width == p.environment_2d__screen_width &&
                             shown.height == p.environment_2d__screen_height &&
                             p.environment__window_width == p.display_x &&
                             p.environment__window_height == p.display_y;
    p.environment_2d__screen_width = shown.width;
    p.environment_2d__screen_height = shown.height;
    p.os_resize_event = 0;

    size_window();

    if (p.environment__window_width != p.display_x || p.environment__window_height != p.display_y) {
        set_view(0);
    }
    p.environment__window_width = p.display_x;
    p.environment__window_height = p.display_y;
    prepare_environment_2d();

    window_band band;
    bool band_as_image = false;
    if (band_allowed && window_intact && same_layout && current_placement() == intact_placement &&
        shown.band_since != 0 && shown.band_height > 0 && shown.band_width > 0 &&
        software_screen_hardware_frame >= 0 &&
        shown.band_since == software_screen_hardware_frame_order && p.resize_pending == 0 &&
        display_requests.full_screen_set.load() == -1 &&
        ((band_as_image = band_image_possible(p.environment_2d__screen_x_scale,
                                              p.environment_2d__screen_y_scale,
                                              p.environment_2d__screen_smooth != 0)) ||
         find_copy_sub_buffer() != nullptr) &&
        replace_hardware_img_pixels(software_screen_hardware_frame, shown.width, shown.height,
                                    shown.pixels, shown.band_first, shown.band_height)) {
        software_screen_hardware_frame_order = shown.order;
        band = band_in_window(shown);
        if (band.height == 0) {
            band = {0, 0, p.environment__window_width, p.environment__window_height};
        }
    } else {
        band_as_image = false;
    }
    const bool band_only = band.height > 0;
    if (band_only && band_as_image) {
        // The texture has the band already, for the next whole draw; the window takes it as an
        // image, and nothing is drawn.
        band_image_put(shown, p.environment_2d__screen_x1, p.environment_2d__screen_y1,
                       static_cast<int32_t>(p.environment_2d__screen_x_scale),
                       static_cast<int32_t>(p.environment_2d__screen_y_scale));
        p.last_rendered_hardware_display_frame_order = converted;
        count_present(true);
        in_display_request = false;
        return;
    }
    // A band OpenGL must draw is put from the image of an earlier draw of the same pixels, if one
    // is kept (each turn of a blink after the first two), and else drawn and kept.
    band_rectangle band_window;
    band_rectangle band_source;
    const bool band_kept = band_only && band_image_keeps();
    if (band_kept) {
        band_rectangles(shown, band, band_window, band_source);
        if (band_image_recall(shown, band_window, band_source)) {
            p.last_rendered_hardware_display_frame_order = converted;
            count_present(true);
            in_display_request = false;
            return;
        }
    }

    set_view(1);
    if (band_only) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(band.x, band.y, band.width, band.height);
    }
    // A frame that covers the whole window overwrites every pixel (opaque, no blending): the
    // clear would only be drawn over.
    if (p.environment_2d__screen_x1 > 0 || p.environment_2d__screen_y1 > 0 ||
        p.environment_2d__screen_x2 < p.environment__window_width - 1 ||
        p.environment_2d__screen_y2 < p.environment__window_height - 1) {
        clear_window();
    }
    if (software_screen_hardware_frame < 0 || shown.order != software_screen_hardware_frame_order) {
        if (!replace_hardware_img_pixels(software_screen_hardware_frame, shown.width, shown.height,
                                         shown.pixels)) {
            free_hardware_img(software_screen_hardware_frame);
            software_screen_hardware_frame =
                new_hardware_img(shown.width, shown.height, shown.pixels, 0);
        }
        software_screen_hardware_frame_order = shown.order;
    }
    hardware_img_put(software_screen_hardware_frame);
    if (p.environment_2d__letterbox != 0) {
        draw_letterbox();
    }
    if (band_only) {
        glDisable(GL_SCISSOR_TEST);
    }
    p.last_rendered_hardware_display_frame_order = converted;
    if (band_only) {
        if (band_kept) {
            band_image_keep(shown, band_window, band_source, p.environment__window_height);
        }
        copy_sub_buffer(glXGetCurrentDisplay(), glXGetCurrentDrawable(), band.x, band.y, band.width,
                        band.height);
        count_present(true);
    } else {
        glutSwapBuffers();
        count_present(false);
        window_intact = true;
        intact_placement = current_placement();
        band_image_forget();
        // What the first frame did not need waits until it is shown.
        keyboard_state_after_first_frame();
    }
    in_display_request = false;
}

}  // namespace

void GLUT_DISPLAY_REQUEST() {
    present(false);
}

void present_new_frame() {
    const presenter_state& p = presenter;
    if (window_intact && frame.suspend_program.load() == 0 && p.resize_pending == 0 &&
        display_requests.full_screen_set.load() == -1 &&
        display_frame_last_published() > software_screen_hardware_frame_order) {
        present(true);
        return;
    }
    ask_redisplay();
}

std::atomic<uint64_t> window_presents{0};
std::atomic<uint64_t> window_band_presents{0};
std::atomic<uint64_t> window_held_presents{0};

bool present_wanted() {
    const presenter_state& p = presenter;
    // A paused program's window shows what it showed; what is new waits for the end of the pause.
    if (frame.suspend_program.load() != 0 || !window_seen) {
        return false;
    }
    if (display_frame_last_published() > software_screen_hardware_frame_order) {
        return true;
    }
    return p.resize_pending == 0 && display_requests.full_screen_set.load() != -1;
}

std::chrono::steady_clock::time_point present_earliest() {
    return ceiling.earliest(frame_private.max_fps);
}

void GLUT_RESHAPE_FUNC(int width, int height) {
    presenter_state& p = presenter;
    p.display_x_prev = p.display_x;
    p.display_y_prev = p.display_y;
    p.resize_pending = 0;
    p.os_resize_event = 1;
    p.display_x = width;
    p.display_y = height;
    set_view(0);
    window_intact = false;
    // The window has a new size: it shows the current frame in it at once.
    ask_redisplay();
}

void window_status_changed(int status) {
    const bool seen = status != GLUT_HIDDEN && status != GLUT_FULLY_COVERED;
    if (seen && !window_seen) {
        // What waited is shown now, with the parts of the window that were uncovered.
        ask_redisplay();
    }
    window_seen = seen;
}

// One black frame drawn the way GLUT_DISPLAY_REQUEST draws the first frame, before the window
// is shown. A software rasteriser builds its drawing code on first use, which takes about 10 ms;
// done here, that overlaps the conversion of the first frame instead of following it. Only the
// textured quad is built: the clear and the black bars of a letterboxed frame come later, if at
// all, and building them here would hold the first frame back by as much again. Nothing is
// swapped: the first frame is what the window shows first.
void present_warm_up() {
    const int32_t width = glutGet(GLUT_WINDOW_WIDTH);
    const int32_t height = glutGet(GLUT_WINDOW_HEIGHT);
    const uint32_t black[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    const int32_t handle = new_hardware_img(2, 2, black, 0);
    if (handle < 0) {
        return;
    }
    ortho_view(width, height);
    // Every later frame of the same size arrives through this upload.
    replace_hardware_img_pixels(handle, 2, 2, black);
    const hardware_img& h = hardware_imgs[handle];
    draw_texture(h.texture, false, 0.0f, 0.0f, static_cast<float>(width),
                 static_cast<float>(height), 0.0f, 0.0f, 1.0f, 1.0f);
    glFinish();
    free_hardware_img(handle);
    // The first real frame sets its own view up.
    set_view(0);
}
