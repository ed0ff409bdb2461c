// The editor's body with the main loop's conversion beat held back: every frame published then
// comes from the body starting to wait for a key, and such frames leave the blink counter alone.
#include <cstdint>
#include <vector>

#include "runtime/screen/display.h"
#include "tests/editor/editor_session.h"

namespace {

using namespace editor_test;

// Whether the newest published frame shows the visible graphics page pixel for pixel; its
// pixels go to `pixels`.
bool newest_frame_shows_the_page(std::vector<uint32_t>& pixels) {
    const int32_t slot = display_frame_newest_finished(-1);
    const img_struct& page = *screen.display_page;
    if (slot < 0 || page.text) {
        return false;
    }
    const frame_slot& shown = presentation.display_frame[slot];
    if (shown.width != page.width || shown.height != page.height) {
        return false;
    }
    const size_t count = static_cast<size_t>(page.width) * page.height;
    for (size_t i = 0; i < count; ++i) {
        if (shown.pixels[i] != page.palette[page.data[i]]) {
            return false;
        }
    }
    pixels.assign(shown.pixels.begin(), shown.pixels.begin() + static_cast<ptrdiff_t>(count));
    return true;
}

class EditorWaiting : public EditorSession {};

}  // namespace

TEST_F(EditorWaiting, with_the_beat_held_back_a_key_in_the_command_loop_still_reaches_a_frame) {
    boxes.host.hold_beat(true);
    run([] {
        // The prompt takes the mode only if its keys were seen; the level is then drawn and the
        // editor waits in INPUT$.
        ASSERT_TRUE(choose_mode("7"));
        std::vector<uint32_t> before;
        ASSERT_TRUE(wait_for([&] { return newest_frame_shows_the_page(before); }));

        type('6');  // the cursor one cell to the right
        ASSERT_TRUE(settle());
        std::vector<uint32_t> after;
        ASSERT_TRUE(wait_for([&] { return newest_frame_shows_the_page(after); }));
        EXPECT_NE(after, before);
        EXPECT_EQ(display_requests.frame.load(), 0u);
    });
}
