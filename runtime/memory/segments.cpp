// DEF SEG, PEEK and POKE: byte access to emulated memory through the current segment.
#include "runtime/base/error.h"
#include "runtime/memory/memory.h"

namespace {

// Segments and offsets are accepted in -65536..65535; a negative value means the one with the
// same low 16 bits.
bool in_word_range(int32_t value) {
    return value >= -65536 && value <= 65535;
}

}  // namespace

void sub_defseg(int32_t segment, int32_t passed) {
    if (error_pending()) {
        return;
    }
    if (passed == 0) {
        memory.defseg = memory.dblock;
        return;
    }
    if (!in_word_range(segment)) {
        error(overflow);
        return;
    }
    memory.defseg = memory.cmem + (static_cast<uint32_t>(segment) & 0xFFFF) * 16;
}

int32_t func_peek(int32_t offset) {
    if (!in_word_range(offset)) {
        error(overflow);
        return 0;
    }
    return memory.defseg[static_cast<uint32_t>(offset) & 0xFFFF];
}

void sub_poke(int32_t offset, int32_t value) {
    if (error_pending()) {
        return;
    }
    if (!in_word_range(offset)) {
        error(overflow);
        return;
    }
    memory.defseg[static_cast<uint32_t>(offset) & 0xFFFF] = static_cast<uint8_t>(value);
}
