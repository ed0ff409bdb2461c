// The editor's process entry: the frame with the editor's program body, in a window or, in the
// browser build, in a web page.
#include "editor/editor.h"
#if defined(__EMSCRIPTEN__)
#include "runtime/web/web.h"
#else
#include "runtime/window/window.h"
#endif

int main(int argc, char** argv) {
#if defined(__EMSCRIPTEN__)
    return web_main(argc, argv, VXMAIN);
#else
    return window_main(argc, argv, VXMAIN);
#endif
}
