// The host: everything the machine and the program frame ask of the world outside the emulated
// PC, behind one interface. The window backend is the host of the editor; a null host stands in
// where there is no window (the level tool, programs run headless); tests give a stub host that
// records what was asked. One host is installed at start and serves the whole run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The keyboard's lock states as the window system sees them.
struct host_lock_states {
    bool caps_lock = false;
    bool num_lock = false;
    bool scroll_lock = false;
};

// Modifier and lock keys held down at start-up.
struct host_held_keys {
    bool scroll_lock = false;
    bool left_shift = false;
    bool right_shift = false;
    bool left_ctrl = false;
    bool right_ctrl = false;
    bool left_alt = false;
    bool right_alt = false;
};

// Where the window stands on the screen, as the host last read it: queries get these at once,
// without a round trip to the window system.
struct host_window_values {
    int32_t x = 0;
    int32_t y = 0;
    int32_t border_width = 0;
    int32_t header_height = 0;
};

// What a host answers. Every request may come from any thread of the run; each implementation
// says which of its own threads does the work. The answers of the null host are the defaults.
class runtime_host {
   public:
    runtime_host() = default;
    virtual ~runtime_host() = default;
    runtime_host(const runtime_host&) = delete;
    runtime_host& operator=(const runtime_host&) = delete;

    // The window's title (`_TITLE`); without a window it is only remembered by the frame.
    virtual void set_title(const std::string& text);
    // A new frame has been published, or the full-screen setting asked to change: whoever
    // presents frames looks at the exchange again. Called from the converter, so it must not
    // block or allocate.
    virtual void frame_published();
    // The run has ended with `code` and every thread but the caller's has let go. A host with a
    // window closes it and ends the process; one without hands the code back to whoever started
    // the frame, by returning.
    virtual void exit_program(int32_t code);
    // The modal message box: `buttons` "ok" or "yesno", error icon, first button default.
    // Returns 1 for OK or Yes, 0 for No or a box closed without a choice. The null host writes
    // the title and the text to standard error without waiting and answers 1, since ending
    // would throw away what the program holds.
    virtual int32_t message_box(const char* message, const char* title, const char* buttons);
    // The lock states now; nothing when no window system tells (the keyboard then keeps its own).
    virtual std::optional<host_lock_states> lock_states();
    // The keys held at start-up; none without a window system.
    virtual host_held_keys held_keys();
    // The window's place as last read; zeros without a window. A test seam: nothing in the
    // product asks for it; the window tests read it through a program of their own, to see that
    // the window backend keeps it current without a round trip per query.
    virtual host_window_values window_values();
    // Whether the main loop converts the page on its beat. A test seam: every host of the product
    // says yes (a new host need not override it); the stub host says no while a test holds the
    // beat, so that only the frames a program publishes as it starts to wait for a key are made:
    // the beat then neither converts the page nor counts a frame.
    virtual bool takes_beat_frames();
    // Makes what was written through `fd` (a file, or a directory after a rename in it) last
    // beyond the run, its contents alone when `contents_only`: 0, or the errno of the failure.
    // The default forces it to the disk; a host whose files live in a store of its own also
    // writes them back there, and a failure to do so is a failure of the write.
    virtual int make_durable(int fd, bool contents_only);
};

// The null host: no window, nothing shown, the box on standard error.
class null_host final : public runtime_host {};

// Installs `host` for the run (`frame_main` and `frame_run_headless` do it as they start; a test
// without the frame does it in its fixture). The host must outlive every thread that may ask it.
void host_install(runtime_host& host);
// The host installed, or a null host before any is.
runtime_host& host_in_use();
