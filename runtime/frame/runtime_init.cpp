// Resetting the whole runtime to its start-up state, in the order of the start-up sequence.
#include <memory>

#include "runtime/frame/frame.h"
#include "runtime/frame/threads.h"
#include "runtime/input/input.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"

frame_private_state frame_private;

void runtime_init() {
    std::destroy_at(&frame);
    std::construct_at(&frame);
    std::destroy_at(&frame_private);
    std::construct_at(&frame_private);
    // Key waits below the frame reach its event check, the parking of the program thread and
    // the BIOS tick count.
    frame_install_wait_hooks({[](uint32_t line) { evnt(line); }, end, update_bios_tick_count});
    std::destroy_at(&display_requests);
    std::construct_at(&display_requests);
    memory_init();
    files_init();
    strings_init();
    keyboard_init();
    screen_init();
    text_output_init();
    presentation_init();
}
