// The fresh runtime each benchmark case starts from.
#include "bench/bench_support.h"

#include "runtime/base/message_box.h"
#include "runtime/frame/frame.h"

namespace {
int32_t answer_yes(const char*, const char*, const char*) {
    return 1;
}
}  // namespace

void bench_runtime() {
    runtime_init();
    message_box_set_test_handler(answer_yes);
}

int32_t bench_take_error() {
    const int32_t code = frame.new_error;
    frame.new_error = 0;
    frame.vxevent = 0;
    return code;
}
