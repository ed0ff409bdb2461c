// A band of a frame put into the window as an image, where OpenGL is drawn in software.
//
// There the rasteriser wakes every one of its threads for each draw, however small, and the copy
// of the band to the front waits for them: the cursor's blink, one cell four times a second, cost
// a dozen wake-ups a frame. Such a rasteriser shows each swap and each copy by putting the image
// into the window on the window's own connection; a band drawn at a whole-number scale without
// smoothing is put there the same way, straight from the frame, on the same connection after
// every swap and copy before it, so the server shows them in their order.
#include <GL/glew.h>
// glew.h must come first.
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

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
    XImage image{};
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
    int32_t from_x = shown.band_left;
    int32_t from_y = shown.band_first;
    const int32_t width = shown.band_width * x_scale;
    const int32_t height = shown.band_height * y_scale;
    if (x_scale == 1 && y_scale == 1) {
        // The frame itself, of which the server reads the band's rows and columns alone.
        image.width = shown.width;
        image.height = shown.height;
        image.bytes_per_line = shown.width * 4;
        image.data = reinterpret_cast<char*>(const_cast<uint32_t*>(shown.pixels));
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
        image.width = width;
        image.height = height;
        image.bytes_per_line = width * 4;
        image.data = reinterpret_cast<char*>(scaled.data());
        from_x = 0;
        from_y = 0;
    }
    if (XInitImage(&image) == 0) {
        return;
    }
    XPutImage(display, t.window, t.gc, &image, from_x, from_y, x1 + shown.band_left * x_scale,
              y1 + shown.band_first * y_scale, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFlush(display);
}
