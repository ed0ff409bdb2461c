// The fresh runtime each benchmark case starts from.
#include "bench/bench_support.h"

#include "runtime/frame/frame.h"
#include "tests/support/stub_host.h"

namespace {
// Boxes are answered Yes and shown nowhere.
stub_host host;
}  // namespace

void bench_runtime() {
    runtime_init();
    host_install(host);
}

int32_t bench_take_error() {
    const int32_t code = frame.new_error;
    frame.new_error = 0;
    frame.vxevent = 0;
    return code;
}
