// The editor's program body. Until the editor's statements arrive it only waits, so that the frame
// has a program to run: it parks in end() once the program is stopped.
#include "editor/editor.h"
#include "runtime/frame/frame.h"

void VXMAIN() { end(); }
