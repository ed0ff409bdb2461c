// Where the frame lands in the window: the destination rectangle, its scale, filtering and
// letterbox bars for the full-screen setting in force. Plain arithmetic, no drawing.
#include "runtime/base/error.h"
#include "runtime/screen/screen.h"

frame_placement place_frame(int32_t fw, int32_t fh, int32_t ww, int32_t wh, int32_t resize_auto) {
    frame_placement p;
    const int32_t setting = display_requests.full_screen.load();
    const bool scaling = setting >= 1 || resize_auto > 0;
    const bool square_pixels = setting == 2;
    p.smooth = scaling ? display_requests.fullscreen_smooth.load() : 0;

    if (fw == ww && fh == wh) {
        p.smooth = 0;
        p.x2 = ww - 1;
        p.y2 = wh - 1;
    } else if (!scaling || fw <= 0 || fh <= 0 || ww <= 0 || wh <= 0) {
        // Windowed: the frame sits unscaled in the top-left corner until the window fits it.
        p.x2 = fw - 1;
        p.y2 = fh - 1;
    } else {
        const float window_aspect = static_cast<float>(ww) / static_cast<float>(wh);
        const float frame_aspect = static_cast<float>(fw) / static_cast<float>(fh);
        if (square_pixels && window_aspect != frame_aspect) {
            if (window_aspect <= frame_aspect) {
                const auto height = static_cast<int32_t>(static_cast<float>(ww) / frame_aspect);
                const int32_t top = wh / 2 - height / 2;
                p.x2 = ww - 1;
                p.y1 = top;
                p.y2 = top + height - 1;
                p.letterbox = 2;
            } else {
                const auto width = static_cast<int32_t>(static_cast<float>(wh) * frame_aspect);
                const int32_t left = ww / 2 - width / 2;
                p.y2 = wh - 1;
                p.x1 = left;
                p.x2 = left + width - 1;
                p.letterbox = 1;
            }
        } else {
            p.x2 = ww - 1;
            p.y2 = wh - 1;
        }
    }

    p.scaled_width = p.x2 - p.x1 + 1;
    p.scaled_height = p.y2 - p.y1 + 1;
    p.x_scale = fw > 0 ? static_cast<float>(p.scaled_width) / fw : 1.0f;
    p.y_scale = fh > 0 ? static_cast<float>(p.scaled_height) / fh : 1.0f;
    return p;
}
