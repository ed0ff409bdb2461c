// The editor's program body on the headless frame, fed any sequence of keys (one byte a key, from
// a table of the keys that matter to it: the mode prompt's, the command loop's, F1 to F10, the
// quitting keys, Pause, Alt+F4, Ctrl+C). Whatever the keys, the editor never faults, always ends
// when its window is closed, writes the level file only when F3 or Ctrl+C was among them, and
// leaves no file beside it but its journal of unsaved edits and the copies a save keeps.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "editor/editor.h"
#include "fuzz/fuzz_support.h"
#include "runtime/input/input.h"
#include "runtime/memory/memory.h"
#include "tests/support/stub_host.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

std::string directory;
// The editor works in its own directory while an input runs; libFuzzer's relative paths (corpus,
// artifacts) need the start directory between inputs.
std::string start_directory;
bytes level_file;  // the level file every input starts from

bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// The editor's error boxes are answered Yes (go on) and shown nowhere.
stub_host host;

enum class key_kind { character, special, pause, alt_f4, ctrl_c };
struct key_action {
    key_kind kind;
    int32_t key;
};
const key_action keys[] = {
    {key_kind::character, '1'},
    {key_kind::character, '7'},
    {key_kind::character, 13},
    {key_kind::character, '2'},
    {key_kind::character, '4'},
    {key_kind::character, '6'},
    {key_kind::character, '8'},
    {key_kind::character, 'A'},
    {key_kind::character, 'p'},
    {key_kind::character, 'b'},
    {key_kind::character, ' '},
    {key_kind::special, special_key::f1},
    {key_kind::special, special_key::f2},
    {key_kind::special, special_key::f3},
    {key_kind::special, special_key::f1 + 7},  // F8
    {key_kind::character, 8},
    {key_kind::special, special_key::up},
    {key_kind::pause, 0},
    {key_kind::character, 27},
    {key_kind::ctrl_c, 0},
    {key_kind::character, 'x'},
    {key_kind::alt_f4, 0},
    {key_kind::character, 9},
    {key_kind::special, special_key::f10},
};

void press(const key_action& k) {
    switch (k.kind) {
        case key_kind::character:
            key_sink_character(k.key, 1, 0);
            key_sink_character(k.key, 0, 0);
            break;
        case key_kind::special:
            key_sink_special(k.key, 1);
            key_sink_special(k.key, 0);
            break;
        case key_kind::pause:
            vexa_custom_event(custom_event_key_down, key_code_pause);
            vexa_custom_event(custom_event_key_up, key_code_pause);
            break;
        case key_kind::alt_f4:
            key_sink_special(special_key::alt_l, 1);
            key_sink_special(special_key::f1 + 3, 1);
            key_sink_special(special_key::f1 + 3, 0);
            key_sink_special(special_key::alt_l, 0);
            break;
        case key_kind::ctrl_c:
            key_sink_special(special_key::ctrl_l, 1);
            key_sink_character(3, 1, key_modifier_ctrl);
            key_sink_character(3, 0, key_modifier_ctrl);
            key_sink_special(special_key::ctrl_l, 0);
            break;
    }
}

bool key_buffer_empty() {
    return memory.cmem[keybuf_head_address] == memory.cmem[keybuf_tail_address];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    directory = fuzz_scratch_directory("editor-keys");
    const std::string command =
        std::string("'") + KOREL_TOOLS_DIR + "/make-samples' '" + directory + "' >/dev/null";
    if (std::system(command.c_str()) != 0) {
        std::abort();
    }
    level_file = read_file(directory + "/Korel.lev");
    start_directory = fs::current_path().string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input starts from the same files.
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name != "Korel.c04" && name != "Korel.e16") {
            fs::remove_all(entry.path());
        }
    }
    write_file(directory + "/Korel.lev", level_file);
    runtime_init();
    frame_private.program_path = directory + "/korel-editor";
    fs::current_path(directory);

    const size_t count = std::min<size_t>(size, 64);
    bool saves = false;
    std::atomic<bool> ended{false};
    std::thread player([&] {
        for (size_t i = 0; i < count && !ended.load(); ++i) {
            const key_action& k = keys[data[i] % std::size(keys)];
            saves = saves || (k.kind == key_kind::special && k.key == special_key::f3) ||
                    k.kind == key_kind::ctrl_c;
            press(k);
            // Each key is taken before the next, so the buffer never overflows.
            for (int32_t wait = 0; wait < 100 && !key_buffer_empty() && !ended.load(); ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // The window's close button: the editor must end however far it got.
        frame_request_exit(1);
    });
    frame_run_headless(VXMAIN, host);
    ended.store(true);
    player.join();

    if (!saves) {
        FUZZ_CHECK(read_file(directory + "/Korel.lev") == level_file);
    }
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        const bool ours =
            name == "Korel.lev" || name == "Korel.c04" || name == "Korel.e16" ||
            name.rfind("Korel.lev.unsaved", 0) == 0 ||
            (saves && (name.rfind("Korel.lev.changed", 0) == 0 ||
                       name.rfind("Korel.lev.damaged", 0) == 0 || name == "Korel.lev.bak"));
        FUZZ_CHECK(ours);
    }
    fs::current_path(start_directory);
    return 0;
}
