// Where the frame lands in the window: the destination rectangle, its scale, filtering and
// letterbox bars for the full-screen setting in force. Plain arithmetic, no drawing.
#include "runtime/base/error.h"
#include "runtime/screen/screen.h"

void prepare_environment_2d() {
    presenter_state& p = presenter;
    const int32_t setting = display_requests.full_screen.load();
    const bool scaling = setting >= 1 || p.resize_auto > 0;
    const bool square_pixels = setting == 2;
    const int32_t fw = p.environment_2d__screen_width;
    const int32_t fh = p.environment_2d__screen_height;
    const int32_t ww = p.environment__window_width;
    const int32_t wh = p.environment__window_height;
    p.environment_2d__screen_smooth = scaling ? display_requests.fullscreen_smooth.load() : 0;
    p.environment_2d__letterbox = 0;

    if (fw == ww && fh == wh) {
        p.environment_2d__screen_smooth = 0;
        p.environment_2d__screen_x1 = 0;
        p.environment_2d__screen_y1 = 0;
        p.environment_2d__screen_x2 = ww - 1;
        p.environment_2d__screen_y2 = wh - 1;
    } else if (!scaling || fw <= 0 || fh <= 0 || ww <= 0 || wh <= 0) {
        // Windowed: the frame sits unscaled in the top-left corner until the window fits it.
        p.environment_2d__screen_x1 = 0;
        p.environment_2d__screen_y1 = 0;
        p.environment_2d__screen_x2 = fw - 1;
        p.environment_2d__screen_y2 = fh - 1;
    } else {
        const float window_aspect = static_cast<float>(ww) / static_cast<float>(wh);
        const float frame_aspect = static_cast<float>(fw) / static_cast<float>(fh);
        if (square_pixels && window_aspect != frame_aspect) {
            if (window_aspect <= frame_aspect) {
                const auto height = static_cast<int32_t>(static_cast<float>(ww) / frame_aspect);
                const int32_t top = wh / 2 - height / 2;
                p.environment_2d__screen_x1 = 0;
                p.environment_2d__screen_x2 = ww - 1;
                p.environment_2d__screen_y1 = top;
                p.environment_2d__screen_y2 = top + height - 1;
                p.environment_2d__letterbox = 2;
            } else {
                const auto width = static_cast<int32_t>(static_cast<float>(wh) * frame_aspect);
                const int32_t left = ww / 2 - width / 2;
                p.environment_2d__screen_y1 = 0;
                p.environment_2d__screen_y2 = wh - 1;
                p.environment_2d__screen_x1 = left;
                p.environment_2d__screen_x2 = left + width - 1;
                p.environment_2d__letterbox = 1;
            }
        } else {
            p.environment_2d__screen_x1 = 0;
            p.environment_2d__screen_y1 = 0;
            p.environment_2d__screen_x2 = ww - 1;
            p.environment_2d__screen_y2 = wh - 1;
        }
    }

    p.environment_2d__screen_scaled_width =
        p.environment_2d__screen_x2 - p.environment_2d__screen_x1 + 1;
    p.environment_2d__screen_scaled_height =
        p.environment_2d__screen_y2 - p.environment_2d__screen_y1 + 1;
    p.environment_2d__screen_x_scale =
        fw > 0 ? static_cast<float>(p.environment_2d__screen_scaled_width) / fw : 1.0f;
    p.environment_2d__screen_y_scale =
        fh > 0 ? static_cast<float>(p.environment_2d__screen_scaled_height) / fh : 1.0f;
}
