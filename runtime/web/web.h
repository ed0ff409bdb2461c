// The browser backend: the frame run inside a web page, its frames on the page's canvas, the
// page's key events into the key sink, the box as a dialog of the page, and the files in the
// browser's storage. Programs that run in a page start through it; nothing below it includes it.
#pragma once

#include "runtime/frame/frame.h"

// The process entry in a page: the frame's start-up with this backend as its host, then the
// page's own event loop; the program thread runs `body`.
int web_main(int argc, char** argv, program_body body);
