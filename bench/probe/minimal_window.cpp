// The floor of presentation on this machine: a window like the editor's (640x400, a 320x200
// image scaled into it) with nothing behind it. Any key changes the image's colour; "f" goes full
// screen. Two ways of drawing:
//   paced (the default): the display mode the editor once asked for (double-buffered RGBA with
//     depth and samples), the idle pass paced to 60 per second and a redraw on every second pass;
//   --on-change: double-buffered RGBA only, no idle pass, a redraw only when the image changes or
//     the window asks for one.
// Usage: korel-minimal-window [--on-change] [--fullscreen]
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <GL/freeglut.h>

namespace {

using pacing_clock = std::chrono::steady_clock;

std::vector<uint32_t> image(320 * 200, 0xFF000000u);
GLuint texture = 0;
bool image_changed = true;
uint32_t colour_step = 0;
int32_t idle_pass = 0;
pacing_clock::time_point previous_idle = pacing_clock::now();
double budget_ms = 0.0;

void fill_image() {
    const uint32_t colour = 0xFF000000u | (0x00AA00AAu + colour_step * 0x00112233u);
    std::fill(image.begin(), image.end(), 0xFF000000u);
    for (int32_t y = 80; y < 120; ++y) {
        std::fill(image.begin() + y * 320 + 100, image.begin() + y * 320 + 220, colour);
    }
    image_changed = true;
}

void draw() {
    // Drawn the way the editor's presenter draws: a new image into the same texture, a colour
    // clear, single-sampled rasterisation of whole-pixel rectangles.
    glBindTexture(GL_TEXTURE_2D, texture);
    if (image_changed) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 320, 200, GL_BGRA, GL_UNSIGNED_BYTE, image.data());
        image_changed = false;
    }
    glViewport(0, 0, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
    glDisable(GL_MULTISAMPLE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1), glVertex2f(-1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, 1);
    glTexCoord2f(0, 0), glVertex2f(-1, 1);
    glEnd();
    glutSwapBuffers();
}

void idle() {
    const double frame_ms = 1000.0 / 60.0;
    const pacing_clock::time_point now = pacing_clock::now();
    budget_ms += frame_ms - std::chrono::duration<double, std::milli>(now - previous_idle).count();
    previous_idle = now;
    if (budget_ms > 0.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int64_t>(budget_ms)));
        budget_ms -= std::chrono::duration<double, std::milli>(pacing_clock::now() - now).count();
    } else if (budget_ms < -frame_ms) {
        budget_ms = -frame_ms;
    }
    // The editor converts on every second pass of its main loop, about 30 times per second.
    if (++idle_pass % 2 == 0) {
        glutPostRedisplay();
    }
}

bool on_change = false;

void key(unsigned char k, int, int) {
    if (k == 'f') {
        glutFullScreen();
        return;
    }
    ++colour_step;
    fill_image();
    if (on_change) {
        glutPostRedisplay();
    }
}

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    bool full_screen = false;
    for (int i = 1; i < argc; ++i) {
        on_change = on_change || std::strcmp(argv[i], "--on-change") == 0;
        full_screen = full_screen || std::strcmp(argv[i], "--fullscreen") == 0;
    }
    glutInitDisplayMode(on_change ? GLUT_DOUBLE | GLUT_RGBA
                                  : GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_MULTISAMPLE);
    glutInitWindowSize(640, 400);
    glutCreateWindow("minimal");
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 320, 200, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    fill_image();
    glutDisplayFunc(draw);
    // Without an idle pass the event loop sleeps until the window system has something.
    if (!on_change) {
        glutIdleFunc(idle);
    }
    glutKeyboardFunc(key);
    if (full_screen) {
        glutFullScreen();
    }
    glutMainLoop();
}
