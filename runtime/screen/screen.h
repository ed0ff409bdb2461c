// Surfaces, screen modes, pages, palettes and fonts; text output; presentation; colours, clearing
// and page copies.
#pragma once

// Start-up screen: mode 0, the 80x25 text page in emulated memory, blank, cursor hidden.
void screen_init();

// The converter: turns the visible page into a 32-bit frame (main-loop thread).
void display();

// The presenter's window callbacks (window thread).
void GLUT_DISPLAY_REQUEST();
void GLUT_RESHAPE_FUNC(int width, int height);
