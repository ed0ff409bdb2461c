// The editor's process entry: the frame with the editor's program body.
#include "editor/editor.h"
#include "runtime/frame/frame.h"

int main(int argc, char** argv) {
    return frame_main(argc, argv, VXMAIN);
}
