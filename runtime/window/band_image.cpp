// A band of a frame put into the window as an image, where OpenGL is drawn in software.
//
// There the rasteriser wakes every one of its threads for each draw, however small, and the copy
// of the band to the front waits for them: the cursor's blink, one cell four times a second, cost
// a dozen wake-ups a frame. Such a rasteriser shows each swap and each copy by putting the image
// into the window on the window's own connection; a band drawn at a whole-number scale without
// smoothing is put there the same way, straight from the frame, on the same connection after
// every swap and copy before it, so the server shows them in their order.
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "runtime/screen/screen.h"
#include "runtime/window/window_internal.h"

namespace {

// What the window takes images with, looked up once for the window that is current.
struct band_target {
    Window window = 0;
    bool usable = false;
    GC gc = nullptr;
    int depth = 0;
    unsigned long red_mask = 0, green_mask = 0, blue_mask = 0;
};
band_target target;

bool software_rasteriser() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer != nullptr && (std::strstr(renderer, "llvmpipe") != nullptr ||
                                   std::strstr(renderer, "softpipe") != nullptr);
}

const band_target& current_target() {
    Display* display = glXGetCurrentDisplay();
    const auto window = static_cast<Window>(glXGetCurrentDrawable());
    if (display == nullptr || window == 0 || window == target.window) {
        return target;
    }
    if (target.gc != nullptr) {
        XFreeGC(display, target.gc);
    }
    target = band_target{};
    target.window = window;
    XWindowAttributes attributes{};
    // Frame pixels are 0xAARRGGBB words in this machine's order: the window must keep its pixels
    // that way.
    if (!software_rasteriser() || std::endian::native != std::endian::little ||
        XGetWindowAttributes(display, window, &attributes) == 0 || attributes.visual == nullptr ||
        (attributes.depth != 24 && attributes.depth != 32) ||
        attributes.visual->red_mask != 0xFF0000 || attributes.visual->green_mask != 0xFF00 ||
        attributes.visual->blue_mask != 0xFF) {
        return target;
    }
    target.depth = attributes.depth;
    target.red_mask = attributes.visual->red_mask;
    target.green_mask = attributes.visual->green_mask;
    target.blue_mask = attributes.visual->blue_mask;
    target.gc = XCreateGC(display, window, 0, nullptr);
    target.usable = target.gc != nullptr;
    return target;
}

// The band scaled up, kept from frame to frame (it grows only).
std::vector<uint32_t> scaled;

// Bands drawn by OpenGL, each with the frame pixels it was drawn from. Four hold both phases of a
// blinking cursor and of the cell a key changed next to it. Their buffers grow only.
struct kept_band {
    bool valid = false;
    uint64_t last_use = 0;
    band_rectangle window;
    band_rectangle source;
    std::vector<uint32_t> source_pixels;
    std::vector<uint32_t> image;  // top row first
};
constexpr int32_t kept_band_count = 4;
// The largest band kept, in window pixels (a row of text across a full screen fits): a larger one
// changes too much to come again, and would hold a good part of a screen's memory for nothing.
constexpr size_t kept_band_largest = 65536;
kept_band kept[kept_band_count];
uint64_t kept_uses = 0;
// The rows of a read-back band, bottom row first as OpenGL gives them.
std::vector<uint32_t> read_back;

bool source_matches(const kept_band& k, const display_frame_view& shown) {
    const band_rectangle& r = k.source;
    for (int32_t row = 0; row < r.height; ++row) {
        const uint32_t* in = shown.pixels + static_cast<size_t>(r.top + row) * shown.width + r.left;
        if (std::memcmp(in, k.source_pixels.data() + static_cast<size_t>(row) * r.width,
                        static_cast<size_t>(r.width) * sizeof(uint32_t)) != 0) {
            return false;
        }
    }
    return true;
}

// Describes `pixels` (width x height, top row first) as an image the window takes; false when
// the library cannot.
bool describe_image(XImage& image, const band_target& t, uint32_t* pixels, int32_t width,
                    int32_t height) {
    image = XImage{};
    image.format = ZPixmap;
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = t.depth;
    image.bits_per_pixel = 32;
    image.red_mask = t.red_mask;
    image.green_mask = t.green_mask;
    image.blue_mask = t.blue_mask;
    image.width = width;
    image.height = height;
    image.bytes_per_line = width * 4;
    image.data = reinterpret_cast<char*>(pixels);
    return XInitImage(&image) != 0;
}

// Puts `pixels` (width x height, top row first) at (x, y) of the window.
void put_pixels(const band_target& t, Display* display, uint32_t* pixels, int32_t x, int32_t y,
                int32_t width, int32_t height) {
    XImage image;
    if (!describe_image(image, t, pixels, width, height)) {
        return;
    }
    XPutImage(display, t.window, t.gc, &image, 0, 0, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFlush(display);
}

}  // namespace

bool band_image_possible(float x_scale, float y_scale, bool smooth) {
    if (smooth || x_scale < 1.0f || y_scale < 1.0f ||
        x_scale != static_cast<float>(static_cast<int32_t>(x_scale)) ||
        y_scale != static_cast<float>(static_cast<int32_t>(y_scale))) {
        return false;
    }
    return current_target().usable;
}

void band_image_put(const display_frame_view& shown, int32_t x1, int32_t y1, int32_t x_scale,
                    int32_t y_scale) {
    const band_target& t = current_target();
    Display* display = glXGetCurrentDisplay();
    if (!t.usable || display == nullptr) {
        return;
    }
    int32_t from_x = shown.band_left;
    int32_t from_y = shown.band_first;
    const int32_t width = shown.band_width * x_scale;
    const int32_t height = shown.band_height * y_scale;
    XImage image;
    if (x_scale == 1 && y_scale == 1) {
        // The frame itself, of which the server reads the band's rows and columns alone.
        if (!describe_image(image, t, const_cast<uint32_t*>(shown.pixels), shown.width,
                            shown.height)) {
            return;
        }
    } else {
        // Each frame pixel a block of x_scale by y_scale, as the texture's nearest sampling
        // draws it at a whole-number scale.
        if (scaled.size() < static_cast<size_t>(width) * height) {
            scaled.resize(static_cast<size_t>(width) * height);
        }
        for (int32_t row = 0; row < shown.band_height; ++row) {
            const uint32_t* in = shown.pixels +
                                 static_cast<size_t>(shown.band_first + row) * shown.width +
                                 shown.band_left;
            uint32_t* out = scaled.data() + static_cast<size_t>(row) * y_scale * width;
            for (int32_t column = 0; column < shown.band_width; ++column) {
                for (int32_t k = 0; k < x_scale; ++k) {
                    out[column * x_scale + k] = in[column];
                }
            }
            for (int32_t k = 1; k < y_scale; ++k) {
                std::memcpy(out + static_cast<size_t>(k) * width, out,
                            static_cast<size_t>(width) * sizeof(uint32_t));
            }
        }
        if (!describe_image(image, t, scaled.data(), width, height)) {
            return;
        }
        from_x = 0;
        from_y = 0;
    }
    XPutImage(display, t.window, t.gc, &image, from_x, from_y, x1 + shown.band_left * x_scale,
              y1 + shown.band_first * y_scale, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFlush(display);
}

bool band_image_keeps() {
    const band_target& t = current_target();
    return t.usable;
}

bool band_image_recall(const display_frame_view& shown, const band_rectangle& window,
                       const band_rectangle& source) {
    const band_target& t = current_target();
    Display* display = glXGetCurrentDisplay();
    if (!t.usable || display == nullptr) {
        return false;
    }
    for (kept_band& k : kept) {
        if (k.valid && k.window == window && k.source == source && source_matches(k, shown)) {
            k.last_use = ++kept_uses;
            put_pixels(t, display, k.image.data(), window.left, window.top, window.width,
                       window.height);
            return true;
        }
    }
    return false;
}

void band_image_keep(const display_frame_view& shown, const band_rectangle& window,
                     const band_rectangle& source, int32_t window_height) {
    if (!current_target().usable || window.width <= 0 || window.height <= 0 || source.width <= 0 ||
        source.height <= 0 ||
        static_cast<size_t>(window.width) * static_cast<size_t>(window.height) >
            kept_band_largest) {
        return;
    }
    kept_band* slot = &kept[0];
    for (kept_band& k : kept) {
        if (!k.valid) {
            slot = &k;
            break;
        }
        if (k.last_use < slot->last_use) {
            slot = &k;
        }
    }
    const size_t count = static_cast<size_t>(window.width) * window.height;
    if (read_back.size() < count) {
        read_back.resize(count);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    while (glGetError() != GL_NO_ERROR) {
    }
    glReadBuffer(GL_BACK);
    glReadPixels(window.left, window_height - window.top - window.height, window.width,
                 window.height, GL_BGRA, GL_UNSIGNED_BYTE, read_back.data());
    if (glGetError() != GL_NO_ERROR) {
        slot->valid = false;
        return;
    }
    slot->image.resize(count);
    for (int32_t row = 0; row < window.height; ++row) {
        std::memcpy(slot->image.data() + static_cast<size_t>(row) * window.width,
                    read_back.data() + static_cast<size_t>(window.height - 1 - row) * window.width,
                    static_cast<size_t>(window.width) * sizeof(uint32_t));
    }
    slot->source_pixels.resize(static_cast<size_t>(source.width) * source.height);
    for (int32_t row = 0; row < source.height; ++row) {
        std::memcpy(
            slot->source_pixels.data() + static_cast<size_t>(row) * source.width,
            shown.pixels + static_cast<size_t>(source.top + row) * shown.width + source.left,
            static_cast<size_t>(source.width) * sizeof(uint32_t));
    }
    slot->window = window;
    slot->source = source;
    slot->valid = true;
    slot->last_use = ++kept_uses;
}

void band_image_forget() {
    for (kept_band& k : kept) {
        k.valid = false;
    }
}
