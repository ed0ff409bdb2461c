// The editor's program body and its routines.
#pragma once

// The editor: start screen, mode choice, loading and the command loop. Never returns.
void VXMAIN();
