// The whole-process probe: starts a private X server, runs the real editor and the minimal
// window program in it, and measures what a person feels: time from exec to the first frame,
// key-to-frame latency (a real key event, then the window image polled until it changes), CPU
// of the whole process while idle, and peak memory.
//
// Usage: korel-probe [--quick] [--starts] [--paced] [--trials N] [--idle S] EDITOR MINIMAL_WINDOW
//        korel-probe [--quick] [--trials N] [--idle S] --peer PROGRAM [ARGUMENT...]
//   --quick: 5 trials and 2 s idle windows instead of 30 and 20 s (a check that it still runs).
//   --trials N: N key-to-frame trials instead of 30 (a p95 of 30 rests on two samples).
//   --idle S: idle periods of S seconds instead of 20.
//   --starts: only exec to first frame, 30 starts of each program.
//   --paced: the minimal program redraws 30 times a second (its default mode) instead of only
//     when its image changes (--on-change), as the editor used to.
//   --peer: another program with a text prompt (a PC emulator at its DOS prompt, say), measured
//     as the editor's prompt is: exec to first frame, idle, key to frame ("a" and Backspace),
//     windowed and after the full-screen key (Alt+Enter); then peak memory.
// Idle figures come with the wake-ups of every thread of the process a second (voluntary
// context switches, /proc/PID/task/*/status).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms_since(steady::time_point t) {
    return std::chrono::duration<double, std::milli>(steady::now() - t).count();
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& display) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// User plus system CPU of a whole process from its clock ticks, in seconds.
double cpu_seconds_from_ticks(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0.0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0.0;
    for (int32_t i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU of a whole process (all its threads), in seconds: the scheduler's own account of the time
// each thread ran, to the nanosecond. Clock ticks miss or double short wake-ups, which is all an
// idle program does; they serve only where the scheduler keeps no account.
double cpu_seconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code failed;
    double seconds = 0.0;
    bool counted = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, failed)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long ran_ns = 0;
        if (in >> ran_ns) {
            seconds += static_cast<double>(ran_ns) / 1e9;
            counted = true;
        }
    }
    return counted ? seconds : cpu_seconds_from_ticks(pid);
}

// The times the threads of a process have gone to sleep of their own accord (each such sleep
// ends with a wake-up), per thread in the order the threads were made, from
// /proc/PID/task/*/status; each with the thread's name and the time it has run (schedstat).
struct thread_sleeps {
    int32_t tid = 0;
    std::string name;
    uint64_t sleeps = 0;
    double ran_s = 0.0;
};

std::vector<thread_sleeps> voluntary_sleeps(pid_t pid) {
    std::vector<thread_sleeps> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code failed;
    for (const auto& task : std::filesystem::directory_iterator(tasks, failed)) {
        thread_sleeps t;
        t.tid = std::atoi(task.path().filename().c_str());
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Name:", 0) == 0) {
                t.name = line.substr(line.find_first_not_of(" \t", 5));
            } else if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                t.sleeps = std::stoull(line.substr(line.find(':') + 1));
            }
        }
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long ran_ns = 0;
        if (schedstat >> ran_ns) {
            t.ran_s = static_cast<double>(ran_ns) / 1e9;
        }
        threads.push_back(t);
    }
    std::sort(threads.begin(), threads.end(),
              [](const thread_sleeps& a, const thread_sleeps& b) { return a.tid < b.tid; });
    return threads;
}

// VmHWM of the process, in megabytes.
double peak_rss_mb(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

struct x_server {
    pid_t pid = -1;
    std::string name;
    Display* display = nullptr;

    x_server() {
        for (int32_t n = 140; n < 240 && display == nullptr; ++n) {
            char socket[64], lock[64], number[16];
            std::snprintf(socket, sizeof socket, "/tmp/.X11-unix/X%d", n);
            std::snprintf(lock, sizeof lock, "/tmp/.X%d-lock", n);
            std::snprintf(number, sizeof number, ":%d", n);
            if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) {
                continue;
            }
            name = number;
            pid = spawn({"/usr/bin/Xvfb", name, "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                        "");
            for (int32_t i = 0; i < 200 && display == nullptr; ++i) {
                std::this_thread::sleep_for(10ms);
                display = XOpenDisplay(name.c_str());
            }
            if (display == nullptr) {
                stop(pid);
                pid = -1;
            }
        }
    }
    x_server(const x_server&) = delete;
    x_server& operator=(const x_server&) = delete;
    ~x_server() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        stop(pid);
    }
};

// The largest viewable top-level window, or 0.
Window find_window(Display* d) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window best = 0;
    int64_t best_area = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) {
        return 0;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable &&
            int64_t{a.width} * a.height > best_area) {
            best = children[i];
            best_area = int64_t{a.width} * a.height;
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return best;
}

int32_t quiet_errors(Display*, XErrorEvent*) {
    return 0;
}

// The window is read back through an image in shared memory when the server offers it: a plain
// XGetImage of a full screen costs the single-threaded server about 18 ms, during which it also
// holds back the program's own presents, and both would be counted as the program's latency.
struct shm_image {
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    int width = 0;
    int height = 0;
};

shm_image shm;

void release_shm(Display* d) {
    if (shm.image == nullptr) {
        return;
    }
    XShmDetach(d, &shm.info);
    XSync(d, False);
    XDestroyImage(shm.image);
    shmdt(shm.info.shmaddr);
    shm = shm_image{};
}

// An image of `width` x `height` in shared memory, made again when the size changes; null when
// the server has no shared memory for us.
XImage* shm_image_of(Display* d, int width, int height) {
    if (shm.image != nullptr && shm.width == width && shm.height == height) {
        return shm.image;
    }
    release_shm(d);
    if (XShmQueryExtension(d) == False) {
        return nullptr;
    }
    const int screen = DefaultScreen(d);
    XImage* image =
        XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, nullptr,
                        &shm.info, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) {
        return nullptr;
    }
    shm.info.shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (shm.info.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    shm.info.shmaddr = image->data = static_cast<char*>(shmat(shm.info.shmid, nullptr, 0));
    shm.info.readOnly = False;
    const bool attached = XShmAttach(d, &shm.info) != False;
    XSync(d, False);
    // Marked for removal now, so that it goes with the probe however the probe ends.
    shmctl(shm.info.shmid, IPC_RMID, nullptr);
    if (!attached) {
        XDestroyImage(image);
        shmdt(shm.info.shmaddr);
        shm = shm_image{};
        return nullptr;
    }
    shm.image = image;
    shm.width = width;
    shm.height = height;
    return image;
}

// The window's pixels into `pixels` (its storage is reused); empty when it cannot be read.
void grab_into(Display* d, Window w, std::vector<uint8_t>& pixels) {
    pixels.clear();
    XWindowAttributes a;
    if (w == 0 || XGetWindowAttributes(d, w, &a) == 0 || a.map_state != IsViewable) {
        return;
    }
    // Only the part of the window on the screen can be read (a window without a manager may sit
    // at -1, -1).
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
    const int x0 = std::max(0, -rx), y0 = std::max(0, -ry);
    const int x1 = std::min(a.width, DisplayWidth(d, DefaultScreen(d)) - rx);
    const int y1 = std::min(a.height, DisplayHeight(d, DefaultScreen(d)) - ry);
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    XImage* image = shm_image_of(d, x1 - x0, y1 - y0);
    if (image != nullptr && XShmGetImage(d, w, image, x0, y0, AllPlanes) != False) {
        pixels.assign(image->data,
                      image->data + static_cast<size_t>(image->bytes_per_line) * (y1 - y0));
        return;
    }
    image = XGetImage(d, w, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                      AllPlanes, ZPixmap);
    if (image == nullptr) {
        return;
    }
    pixels.assign(image->data,
                  image->data + static_cast<size_t>(image->bytes_per_line) * (y1 - y0));
    XDestroyImage(image);
}

std::vector<uint8_t> grab(Display* d, Window w) {
    std::vector<uint8_t> pixels;
    grab_into(d, w, pixels);
    return pixels;
}

// Whether any pixel is not black. Pixels are 32 bits, blue, green, red and a fourth byte that
// is not colour (a GL program's opaque black leaves 0xFF there).
bool any_lit(const std::vector<uint8_t>& pixels) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        if (pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0) {
            return true;
        }
    }
    return false;
}

// Gives `w` the keyboard: without a window manager keys go to the focus window, which is
// otherwise the root (the pointer is not over the window). The window is also moved to the
// screen's corner so that all of it can be read back.
void focus(Display* d, Window w) {
    XWindowAttributes a;
    if (w == 0 || XGetWindowAttributes(d, w, &a) == 0) {
        return;
    }
    if (a.width < DisplayWidth(d, DefaultScreen(d))) {
        XMoveWindow(d, w, 0, 0);
    }
    XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(50ms);
}

// Whether two images of a window differ outside the bottom three pixel rows of each 16-row text
// cell, where a blinking text cursor lives: a cursor blink is not the frame a key produced.
// `first_row` is the window row the images begin with (a window partly off the screen is read
// from its first row on the screen).
bool differs_ignoring_cursor(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                             size_t row_bytes, size_t first_row = 0) {
    if (a.size() != b.size() || row_bytes == 0 || a.size() % row_bytes != 0) {
        return a != b;
    }
    for (size_t row = 0; row * row_bytes < a.size(); ++row) {
        if ((first_row + row) % 16 >= 13) {
            continue;
        }
        if (std::memcmp(a.data() + row * row_bytes, b.data() + row * row_bytes, row_bytes) != 0) {
            return true;
        }
    }
    return false;
}

void press(Display* d, KeySym key) {
    const KeyCode code = XKeysymToKeycode(d, key);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XFlush(d);
}

// Whether two images of `w`, as `grab` reads it where it is now, show the same: on a text screen
// (400 rows) outside the rows where the cursor blinks, elsewhere whole.
bool same_image(Display* d, Window w, const std::vector<uint8_t>& a,
                const std::vector<uint8_t>& b) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, w, &attributes) == 0 || attributes.height != 400) {
        return a == b;
    }
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
    const int y0 = std::max(0, -ry);
    const int y1 = std::min(attributes.height, DisplayHeight(d, DefaultScreen(d)) - ry);
    if (y1 <= y0) {
        return a == b;
    }
    return !differs_ignoring_cursor(a, b, a.size() / static_cast<size_t>(y1 - y0),
                                    static_cast<size_t>(y0));
}

// Waits until the window's image stays the same for `quiet`; a blinking text cursor does not
// count as a change, so a prompt waiting for a key settles too.
std::vector<uint8_t> settle(Display* d, Window w, std::chrono::milliseconds quiet = 300ms) {
    std::vector<uint8_t> last = grab(d, w);
    steady::time_point since = steady::now();
    const steady::time_point give_up = steady::now() + 10s;
    while (steady::now() - since < quiet && steady::now() < give_up) {
        std::this_thread::sleep_for(20ms);
        std::vector<uint8_t> now = grab(d, w);
        if (!same_image(d, w, now, last)) {
            last = std::move(now);
            since = steady::now();
        }
    }
    return last;
}

struct summary {
    double min = 0, median = 0, p95 = 0, max = 0;
};

summary summarise(std::vector<double> v) {
    if (v.empty()) {
        return {};
    }
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) {
        return v[std::min(v.size() - 1, size_t(q * (v.size() - 1) + 0.5))];
    };
    return {v.front(), at(0.5), at(0.95), v.back()};
}

// Key-to-frame latency: each trial sends one of `keys` in turn and polls the window until its
// image changes. Trials start at varied moments of the redraw cycle.
summary latency(Display* d, Window w, const std::vector<KeySym>& keys, int32_t trials,
                int32_t* lost) {
    std::vector<double> samples;
    *lost = 0;
    focus(d, w);
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    // Text screens (400 rows) blink their cursor; graphics screens compare whole.
    const bool text_screen = a.height == 400;
    std::vector<uint8_t> now;
    for (int32_t t = 0; t < trials; ++t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(120 + (t * 37) % 40));
        const std::vector<uint8_t> before = grab(d, w);
        const steady::time_point sent = steady::now();
        press(d, keys[static_cast<size_t>(t) % keys.size()]);
        bool changed = false;
        const size_t row_bytes = before.size() / static_cast<size_t>(std::max(1, a.height));
        while (ms_since(sent) < 1000.0) {
            // A short pause between reads, so that the server and the memory bus are left to the
            // program being measured; it costs at most a millisecond of resolution.
            std::this_thread::sleep_for(1ms);
            grab_into(d, w, now);
            if (text_screen ? differs_ignoring_cursor(before, now, row_bytes) : now != before) {
                changed = true;
                break;
            }
        }
        if (changed) {
            samples.push_back(ms_since(sent));
        } else {
            ++*lost;
        }
    }
    return summarise(samples);
}

void print_latency(const char* what, const summary& s, const int32_t& lost) {
    // `lost` by reference: it is written by the `latency` call that makes `s`, which may be
    // evaluated after the other arguments.
    std::printf("%-44s min %6.1f  median %6.1f  p95 %6.1f  max %6.1f ms%s\n", what, s.min, s.median,
                s.p95, s.max, lost != 0 ? "  (some keys showed no change)" : "");
}

// CPU share of one core used by the process (and by the X server) over `seconds` of idling, and
// the wake-ups of all its threads a second, with those of each thread that woke at all (named,
// in the order the threads were made).
void print_idle_cpu(const char* what, pid_t pid, pid_t server, double seconds) {
    const double c0 = cpu_seconds(pid), s0 = cpu_seconds(server);
    const std::vector<thread_sleeps> w0 = voluntary_sleeps(pid);
    const steady::time_point t0 = steady::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = ms_since(t0) / 1000.0;
    const std::vector<thread_sleeps> w1 = voluntary_sleeps(pid);
    uint64_t woken = 0;
    std::string each;
    for (const thread_sleeps& t : w1) {
        const auto before = std::find_if(w0.begin(), w0.end(),
                                         [&](const thread_sleeps& b) { return b.tid == t.tid; });
        const uint64_t n = t.sleeps - (before != w0.end() ? before->sleeps : 0);
        const double ran = t.ran_s - (before != w0.end() ? before->ran_s : 0.0);
        woken += n;
        if (n != 0) {
            char part[128];
            std::snprintf(part, sizeof part, " %s#%d %.1f (%.3f %%)", t.name.c_str(), t.tid - pid,
                          static_cast<double>(n) / wall, 100.0 * ran / wall);
            each += part;
        }
    }
    std::printf("%-44s %6.2f %% of a core (X server %5.2f %%) over %.0f s, %.1f wake-ups/s\n", what,
                100.0 * (cpu_seconds(pid) - c0) / wall, 100.0 * (cpu_seconds(server) - s0) / wall,
                wall, static_cast<double>(woken) / wall);
    std::printf("%-44s %s\n", "  wake-ups/s (CPU) by thread:", each.c_str());
}

// The full-screen key.
void alt_enter(Display* d) {
    const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
    XTestFakeKeyEvent(d, alt, True, 0);
    press(d, XK_Return);
    XTestFakeKeyEvent(d, alt, False, 0);
    XFlush(d);
}

// Presses the full-screen key `times` times and takes the window it leaves, settled.
Window step_full_screen(Display* d, Window w, int32_t times) {
    for (int32_t i = 0; i < times; ++i) {
        focus(d, w);
        alt_enter(d);
        std::this_thread::sleep_for(400ms);
        w = find_window(d);
    }
    focus(d, w);
    settle(d, w, 1000ms);
    return w;
}

struct started {
    pid_t pid = -1;
    Window window = 0;
    double first_frame_ms = -1.0;
    std::vector<uint8_t> first_frame;
};

// Execs the program and waits for its first lit frame in a window.
started start(x_server& x, const std::vector<std::string>& argv) {
    started s;
    const steady::time_point t0 = steady::now();
    s.pid = spawn(argv, x.name);
    while (ms_since(t0) < 10000.0) {
        s.window = find_window(x.display);
        std::vector<uint8_t> pixels = grab(x.display, s.window);
        if (any_lit(pixels)) {
            s.first_frame_ms = ms_since(t0);
            s.first_frame = std::move(pixels);
            break;
        }
        std::this_thread::sleep_for(500us);
    }
    return s;
}

// The peer program at its prompt, as the editor's prompt is measured.
bool measure_peer(x_server& x, const std::vector<std::string>& argv, int32_t trials,
                  double idle_s) {
    started p = start(x, argv);
    if (p.first_frame_ms < 0) {
        std::fprintf(stderr, "korel-probe: the peer showed no frame\n");
        stop(p.pid);
        return false;
    }
    std::printf("%-44s %6.1f ms\n", "peer: exec to first frame", p.first_frame_ms);
    focus(x.display, p.window);
    settle(x.display, p.window, 1000ms);
    int32_t lost = 0;
    print_idle_cpu("peer: idle at the prompt (windowed)", p.pid, x.pid, idle_s);
    print_latency("peer: key to frame at the prompt (windowed)",
                  latency(x.display, p.window, {XK_a, XK_BackSpace}, trials, &lost), lost);
    p.window = step_full_screen(x.display, p.window, 1);
    print_idle_cpu("peer: idle at the prompt (full screen)", p.pid, x.pid, idle_s);
    print_latency("peer: key to frame at the prompt (full screen)",
                  latency(x.display, p.window, {XK_a, XK_BackSpace}, trials, &lost), lost);
    std::printf("%-44s %6.1f MB\n", "peer: peak RSS", peak_rss_mb(p.pid));
    stop(p.pid);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    bool starts_only = false;
    bool paced = false;
    int32_t trials_asked = 0;
    double idle_asked = 0.0;
    std::vector<std::string> programs;
    std::vector<std::string> peer;
    for (int32_t i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--starts") == 0) {
            starts_only = true;
        } else if (std::strcmp(argv[i], "--paced") == 0) {
            paced = true;
        } else if (std::strcmp(argv[i], "--trials") == 0 && i + 1 < argc) {
            trials_asked = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc) {
            idle_asked = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--peer") == 0) {
            peer.assign(argv + i + 1, argv + argc);
            break;
        } else {
            programs.emplace_back(std::filesystem::absolute(argv[i]).string());
        }
    }
    if (programs.size() != 2 && peer.empty()) {
        std::fprintf(stderr,
                     "usage: korel-probe [--quick] [--starts] [--paced] [--trials N] [--idle S] "
                     "EDITOR MINIMAL_WINDOW\n       korel-probe [--quick] [--trials N] [--idle S] "
                     "--peer PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const int32_t trials = trials_asked > 0 ? trials_asked : quick ? 5 : 30;
    const double idle_s = idle_asked > 0.0 ? idle_asked : quick ? 2.0 : 20.0;
    const int32_t starts = quick ? 2 : starts_only ? 30 : 10;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    XSetErrorHandler(quiet_errors);
    x_server x;
    if (x.display == nullptr) {
        std::fprintf(stderr, "korel-probe: no X server could be started\n");
        return 1;
    }
    if (!peer.empty()) {
        return measure_peer(x, peer, trials, idle_s) ? 0 : 1;
    }
    const std::string& editor = programs[0];
    const std::vector<std::string> minimal =
        paced ? std::vector<std::string>{programs[1]}
              : std::vector<std::string>{programs[1], "--on-change"};
    bool failed = false;

    // Exec to first frame, several starts of each.
    std::vector<double> editor_starts, minimal_starts;
    bool usable_first_frame = true;
    for (int32_t i = 0; i < starts; ++i) {
        started e = start(x, {editor});
        if (e.first_frame_ms < 0) {
            failed = true;
        } else {
            editor_starts.push_back(e.first_frame_ms);
            // The prompt is usable on its first frame when nothing more is drawn before it waits.
            usable_first_frame =
                usable_first_frame &&
                same_image(x.display, e.window, settle(x.display, e.window), e.first_frame);
        }
        stop(e.pid);
        started m = start(x, minimal);
        if (m.first_frame_ms >= 0) {
            minimal_starts.push_back(m.first_frame_ms);
        }
        stop(m.pid);
    }
    const summary es = summarise(editor_starts), ms = summarise(minimal_starts);
    std::printf("%-44s min %6.1f  median %6.1f  max %6.1f ms\n", "editor: exec to first frame",
                es.min, es.median, es.max);
    std::printf("%-44s min %6.1f  median %6.1f  max %6.1f ms\n", "minimal: exec to first frame",
                ms.min, ms.median, ms.max);
    std::printf("%-44s %s\n", "editor: prompt complete on its first frame",
                usable_first_frame ? "yes" : "no");
    if (starts_only) {
        return failed ? 1 : 0;
    }

    int32_t lost = 0;
    {
        started e = start(x, {editor});
        settle(x.display, e.window);
        print_idle_cpu("editor: idle at the prompt (windowed)", e.pid, x.pid, idle_s);
        print_latency("editor: key to frame at the prompt",
                      latency(x.display, e.window, {XK_1, XK_BackSpace}, trials, &lost), lost);
        failed = failed || lost == trials;
        std::printf("%-44s %6.1f MB\n", "editor: peak RSS at the prompt", peak_rss_mb(e.pid));
        // Paused, the window holds its image: nothing should run until the key that resumes.
        focus(x.display, e.window);
        press(x.display, XK_Pause);
        std::this_thread::sleep_for(300ms);
        print_idle_cpu("editor: idle while paused at the prompt", e.pid, x.pid, idle_s);
        press(x.display, XK_space);
        settle(x.display, e.window);
        // The prompt in each full-screen setting, then windowed again: the full-screen key steps
        // through windowed, stretched, stretched smooth, square, square smooth.
        e.window = step_full_screen(x.display, e.window, 1);
        print_idle_cpu("editor: idle at the prompt (full screen)", e.pid, x.pid, idle_s);
        e.window = step_full_screen(x.display, e.window, 1);
        print_idle_cpu("editor: idle at the prompt (stretched smooth)", e.pid, x.pid, idle_s);
        e.window = step_full_screen(x.display, e.window, 1);
        print_idle_cpu("editor: idle at the prompt (square)", e.pid, x.pid, idle_s);
        e.window = step_full_screen(x.display, e.window, 1);
        print_idle_cpu("editor: idle at the prompt (square smooth)", e.pid, x.pid, idle_s);
        e.window = step_full_screen(x.display, e.window, 1);
        focus(x.display, e.window);
        press(x.display, XK_BackSpace);
        press(x.display, XK_7);
        press(x.display, XK_Return);
        std::this_thread::sleep_for(500ms);
        e.window = find_window(x.display);
        focus(x.display, e.window);
        settle(x.display, e.window, 1000ms);
        print_idle_cpu("editor: idle in the command loop (full screen)", e.pid, x.pid, idle_s);
        print_latency("editor: key to frame in the command loop",
                      latency(x.display, e.window, {XK_6, XK_4}, trials, &lost), lost);
        // A and B in turn on the cursor's cell: every key is an edit that the journal of unsaved
        // edits takes.
        print_latency("editor: key to frame for an edit in the command loop",
                      latency(x.display, e.window, {XK_a, XK_b}, trials, &lost), lost);
        failed = failed || lost == trials;
        // Square pixels, square smooth, windowed.
        e.window = step_full_screen(x.display, e.window, 2);
        print_idle_cpu("editor: idle in the command loop (windowed)", e.pid, x.pid, idle_s);
        std::printf("%-44s %6.1f MB\n", "editor: peak RSS", peak_rss_mb(e.pid));
        stop(e.pid);
    }
    {
        started m = start(x, minimal);
        settle(x.display, m.window);
        print_idle_cpu("minimal: idle (windowed)", m.pid, x.pid, idle_s);
        print_latency("minimal: key to frame (windowed)",
                      latency(x.display, m.window, {XK_a, XK_b}, trials, &lost), lost);
        std::printf("%-44s %6.1f MB\n", "minimal: peak RSS (windowed)", peak_rss_mb(m.pid));
        focus(x.display, m.window);
        press(x.display, XK_f);
        std::this_thread::sleep_for(500ms);
        m.window = find_window(x.display);
        focus(x.display, m.window);
        settle(x.display, m.window, 1000ms);
        print_idle_cpu("minimal: idle (full screen)", m.pid, x.pid, idle_s);
        print_latency("minimal: key to frame (full screen)",
                      latency(x.display, m.window, {XK_a, XK_b}, trials, &lost), lost);
        std::printf("%-44s %6.1f MB\n", "minimal: peak RSS", peak_rss_mb(m.pid));
        stop(m.pid);
    }
    return failed ? 1 : 0;
}
