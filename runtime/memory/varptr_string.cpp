// VARPTR$: a variable's type code and offset packed into a three-byte string.
#include "runtime/memory/memory.h"
#include "runtime/strings/strings.h"

vxs* func_varptr_helper(uint8_t type, uint16_t offset) {
    vxs* s = vxs_new(3, 1);
    s->data[0] = type;
    s->data[1] = static_cast<uint8_t>(offset & 0xFF);
    s->data[2] = static_cast<uint8_t>(offset >> 8);
    return s;
}
