// Placeholders until the screen lands.
#include "runtime/screen/screen.h"

void screen_init() {}
void display() {}
void GLUT_DISPLAY_REQUEST() {}
void GLUT_RESHAPE_FUNC(int, int) {}
