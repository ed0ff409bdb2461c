// The modal message box behind gui_alert: the box the window backend installs, and the narrow
// seam through which tests see the box's texts instead of a dialog.
#pragma once

#include <cstdint>

// A handler that answers in place of the dialog program: it receives the box's text, title and
// buttons ("ok" or "yesno") and returns the answer (1 for OK or Yes, 0 for No or closed).
using message_box_handler = int32_t (*)(const char* message, const char* title,
                                        const char* buttons);

// Test seam: while a handler is installed, every box goes to it and no program is started.
// Passing nullptr restores the real box. Returns the handler that was installed before.
message_box_handler message_box_set_test_handler(message_box_handler handler);

// The box itself, which needs the window system: the window backend installs its dialog program
// when it starts. With none installed the text goes to standard error and the answer is 1, so
// the program goes on rather than throw away what it holds.
void message_box_install(message_box_handler show);
