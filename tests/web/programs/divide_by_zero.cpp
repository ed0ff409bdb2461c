// A program for the browser tests: its first statement divides by a zero it reads at run time,
// which must show the division's box on the page, as it does in a window.
#include <cstdint>

#include "runtime/web/web.h"

namespace {

volatile int32_t zero = 0;

void divide_by_zero() {
    const statement_frame f;
    const int32_t quotient = integer_divide(int32_t{7}, static_cast<int32_t>(zero));
    (void)quotient;
    f.end(1);
}

}  // namespace

int main(int argc, char** argv) {
    return web_main(argc, argv, divide_by_zero);
}
