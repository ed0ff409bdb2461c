// The INPUT statement as the program body writes it: the prompt, the target tables, the line
// input, and the end of the program when it is being stopped meanwhile.
#include "runtime/base/error.h"
#include "runtime/input/input.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"

void input_statement(vxs* prompt, int32_t flags, std::initializer_list<input_target> targets) {
    if (error_pending()) {
        return;
    }
    if (prompt != nullptr) {
        vxs_print(prompt, 0);
    }
    if (flags & input_question_mark) {
        vxs_print(vxs_new_txt("? "), 0);
    }
    std::vector<uint32_t>& types = line_input.vxs_input_variabletypes;
    std::vector<void*>& offsets = line_input.vxs_input_variableoffsets;
    types.assign(1, 0);
    offsets.assign(1, nullptr);
    for (const input_target& target : targets) {
        types.push_back(target.type);
        offsets.push_back(target.address);
    }
    vxs_input(static_cast<int32_t>(targets.size()), (flags & input_no_line_end) ? 0 : 1);
    // The input gave up waiting because the program is ending: it ends here, at this statement.
    if (frame.stop_program.load() != 0) {
        frame_park();
    }
}
