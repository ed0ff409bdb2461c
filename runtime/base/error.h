// The bottom of the runtime: the frame flags that every thread polls, the pending error with its
// named codes, the message box that errors and alerts show, and the frame's steps that the layers
// above this one reach through hooks while they wait. Every layer may include this header.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

// The frame flags that the threads share and that the layers below the frame read or set, with
// the pending error. Each flag has one writer per transition and is polled by the others, so
// every access is atomic. What only the frame and the layers above it use is the frame's own
// state (`frame_private`, runtime/frame/frame.h).
struct frame_state {
    std::atomic<int32_t> vxevent{0};
    std::atomic<uint8_t> stop_program{0};
    std::atomic<uint8_t> suspend_program{0};
    std::atomic<uint8_t> close_program{0};
    std::atomic<int32_t> exit_value{0};
    std::atomic<int32_t> exit_blocked{0};
    std::atomic<int32_t> autodisplay{1};

    // The error being handled: only the first error counts until the event check has shown it.
    // Read and written by the program thread only.
    int32_t new_error = 0;
    int32_t error_err = 0;
    uint32_t error_line = 0;
    uint32_t error_included_line = 0;
    std::string error_included_file;

    // Set while the program thread waits for a key from the keyboard (`key_wait_mark`: INPUT$,
    // INPUT, END's prompt, a pause). A wait ends before it takes its key from the buffer, so while
    // this is set and the buffer is empty, every key typed has been dealt with.
    std::atomic<bool> program_waiting_for_key{false};
    // Set while the program thread waits for the answer to the error box: it draws nothing
    // meanwhile, as in a key wait, but the keys typed into the window wait in the buffer.
    std::atomic<bool> program_waiting_for_answer{false};
};

extern frame_state frame;

// ---- Error codes ----
// The codes the runtime raises; `name_of` gives each its text. Codes from 502 up are the
// critical "Out of memory" of one allocator each, so that the box tells which one ran dry.
enum error_code : int32_t {
    return_without_gosub = 3,
    illegal_function_call = 5,
    overflow = 6,
    out_of_memory = 7,
    subscript_out_of_range = 9,
    division_by_zero = 11,
    bad_file_name_or_number = 52,
    file_not_found = 53,
    bad_file_mode = 54,
    device_io_error = 57,
    disk_full = 61,
    bad_file_name = 64,
    out_of_stack_space = 256,
    out_of_memory_for_arrays = 257,
    invalid_handle = 258,
    out_of_memory_surface_table = 502,
    out_of_memory_free_surface_list = 503,
    out_of_memory_static_heap = 504,
    out_of_memory_dynamic_block_size = 505,
    out_of_memory_dynamic_area = 506,
    out_of_memory_dynamic_links = 507,
    out_of_memory_string_descriptors = 508,
    out_of_memory_cmem_string_list = 509,
    out_of_memory_string_heap_list = 510,
    out_of_memory_temporary_string_list = 511,
    out_of_memory_string_storage = 512,
    out_of_memory_cmem_strings = 513,
    out_of_memory_input_before_copy = 516,
    out_of_memory_input_work_copy = 517,
};

// ---- Runtime errors ----
// Records `code` as the pending error (only the first of a statement counts) and sets `vxevent`;
// a critical code shows its box and ends the process at once.
void error(int32_t code);
// The program body's integer division and remainder: the divisor is looked at before the
// processor divides, so a zero, and the one quotient that does not fit (the least value by -1),
// raise the critical "Division by zero" wherever the program runs, also where no arithmetic
// fault reaches a signal handler. Such an error never returns.
template <typename T>
bool integer_division_faults(T dividend, T divisor) {
    if constexpr (std::numeric_limits<T>::is_signed) {
        if (divisor == T(-1) && dividend == std::numeric_limits<T>::min()) {
            return true;
        }
    }
    return divisor == T(0);
}
template <typename T>
T integer_divide(T dividend, T divisor) {
    if (integer_division_faults(dividend, divisor)) {
        error(division_by_zero);
        return T(0);
    }
    return dividend / divisor;
}
template <typename T>
T integer_remainder(T dividend, T divisor) {
    if (integer_division_faults(dividend, divisor)) {
        error(division_by_zero);
        return T(0);
    }
    return dividend % divisor;
}

// While an error is pending every runtime operation returns at once, doing nothing.
inline bool error_pending() {
    return frame.new_error != 0;
}
void error_set_line(uint32_t line, uint32_t included_line, const char* included_file);
const char* name_of(int32_t code);
void clear_error();
int32_t get_error_err();
uint32_t get_error_erl();
uint32_t func__errorline();
uint32_t func__inclerrorline();
std::string func__inclerrorfile();
std::string func__errormessage(int32_t code, int32_t passed);

// The modal message box: buttons "ok" or "yesno", error icon, first button default. Returns 1 for
// OK or Yes, 0 for No or a box closed without a choice.
int32_t gui_alert(const char* message, const char* title, const char* buttons);

// Ends the process with the given code without the shutdown handshake (critical errors).
[[noreturn]] void process_exit_now(int32_t code);

// Milliseconds since start-up, from a high-resolution counter, rounded to the nearest.
int64_t GetTicks();
// Restarts the `GetTicks` clock at zero (first start-up step).
void start_ticks();

// ---- The program frame's steps for the layers below it ----
// A key wait below the program frame runs the statement event check as a statement boundary
// would (a pause holds there, a pending error shows its box), and a wait that sees the shutdown
// parks the program thread for good. Both steps are the program frame's: it installs them when
// the runtime is reset (`runtime_init`), so the layers below call them without knowing it.
struct frame_wait_hooks {
    void (*event_check)(uint32_t line) = nullptr;
    void (*park)() = nullptr;
    // As a key wait ends: the BIOS tick count is brought up to date for the program, which may
    // read it at once, while the main loop that keeps it may have slept through the wait.
    void (*key_wait_ended)() = nullptr;
};
void frame_install_wait_hooks(const frame_wait_hooks& hooks);
// The statement event check for a wait at `line` (nothing before the frame is installed).
void frame_event_check(uint32_t line);
// Parks the program thread once the shutdown has begun; never returns.
[[noreturn]] void frame_park();

// A key wait of the program thread (INPUT$, the INPUT statement, END's prompt, a pause), or its
// wait for the error box's answer. As it begins, the main loop converts the page at once instead
// of at its next beat. While it lasts the program draws nothing, so the main loop sleeps through
// the beats that would show nothing new. As it ends, the main loop takes up its beat again at
// once. Ends when destroyed.
class key_wait_mark {
   public:
    enum kind { keyboard, box_answer };
    explicit key_wait_mark(kind k = keyboard) : kind_(k) {}
    ~key_wait_mark() { end(); }
    key_wait_mark(const key_wait_mark&) = delete;
    key_wait_mark& operator=(const key_wait_mark&) = delete;

    // Begins the wait; given again during it, the page as it is now is shown at once (a wait
    // that drew its input cursor).
    void begin();
    // Ends the wait; nothing when it has not begun.
    void end();
    bool begun() const { return begun_; }

   private:
    std::atomic<bool>& state() const;

    const kind kind_;
    bool begun_ = false;
};

// Whether the program thread is in a key wait or waits for the error box's answer.
inline bool program_waits() {
    return frame.program_waiting_for_key.load() || frame.program_waiting_for_answer.load();
}

// A close request (bit 0) or Break (bit 1) for the main loop, which acts on it at once even
// while it sleeps through a key wait.
void frame_request_exit(int32_t bits);
