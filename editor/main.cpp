// The editor's process entry: the frame with the editor's program body.
#include "editor/editor.h"
#include "runtime/window/window.h"

int main(int argc, char** argv) {
    return window_main(argc, argv, VXMAIN);
}
