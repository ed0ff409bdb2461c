// The string functions: concatenation, case conversion, LEFT$, RIGHT$, MID$, comparisons, ASC,
// CHR$, STRING$, SPACE$ and INSTR. Results reuse a writable temporary argument where they can.
#include <algorithm>
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/strings/strings.h"
#include "runtime/strings/strings_internal.h"

namespace {

// A new temporary holding `length` bytes of s from `offset`; a temporary s is freed. The result is
// made before the bytes are read, because making it may move s.
vxs* copy_part(vxs* s, int32_t offset, int32_t length) {
    vxs* result = vxs_new(length, 1);
    std::memcpy(result->data, s->data + offset, static_cast<size_t>(length));
    if (s->temporary) {
        vxs_free(s);
    }
    return result;
}

// The bytes [offset, offset + length) of s as the result, narrowing a writable temporary in place.
vxs* part_of(vxs* s, int32_t offset, int32_t length) {
    if (offset == 0 && length == s->length) {
        return s;
    }
    if (vxs_writable_temporary(s)) {
        s->data += offset;
        s->length = length;
        return s;
    }
    return copy_part(s, offset, length);
}

// Case conversion of ASCII letters only: bytes from `first` to `last` get bit 5 set or cleared.
vxs* convert_case(vxs* s, uint8_t first, uint8_t last, bool upper) {
    if (s->length == 0) {
        return s;
    }
    vxs* result = vxs_writable_temporary(s) ? s : copy_part(s, 0, s->length);
    for (int32_t i = 0; i < result->length; ++i) {
        uint8_t c = result->data[i];
        if (c >= first && c <= last) {
            result->data[i] =
                upper ? static_cast<uint8_t>(c & ~0x20) : static_cast<uint8_t>(c | 0x20);
        }
    }
    return result;
}

// Unsigned byte order over the shorter length, then the shorter string first.
int compare(const vxs* a, const vxs* b) {
    int32_t common = std::min(a->length, b->length);
    if (common > 0) {
        int order = std::memcmp(a->data, b->data, static_cast<size_t>(common));
        if (order != 0) {
            return order;
        }
    }
    return a->length < b->length ? -1 : (a->length > b->length ? 1 : 0);
}

int32_t truth(bool value) {
    return value ? -1 : 0;
}

vxs* filled(int32_t count, uint8_t byte) {
    if (count <= 0) {
        return vxs_new(0, 1);
    }
    vxs* s = vxs_new(count, 1);
    std::memset(s->data, byte, static_cast<size_t>(count));
    return s;
}

}  // namespace

vxs* vxs_add(vxs* a, vxs* b) {
    if (b->length == 0) {
        return a;
    }
    if (a->length == 0) {
        return b;
    }
    vxs* result = vxs_new(a->length + b->length, 1);
    std::memcpy(result->data, a->data, static_cast<size_t>(a->length));
    std::memcpy(result->data + a->length, b->data, static_cast<size_t>(b->length));
    if (a->temporary) {
        vxs_free(a);
    }
    if (b->temporary && b != a) {
        vxs_free(b);
    }
    return result;
}

vxs* vxs_ucase(vxs* s) {
    return convert_case(s, 'a', 'z', true);
}

vxs* vxs_lcase(vxs* s) {
    return convert_case(s, 'A', 'Z', false);
}

vxs* vxs_left(vxs* s, int32_t n) {
    return part_of(s, 0, std::clamp(n, 0, s->length));
}

vxs* vxs_right(vxs* s, int32_t n) {
    n = std::clamp(n, 0, s->length);
    return part_of(s, s->length - n, n);
}

vxs* func_mid(vxs* s, int32_t start, int32_t n, int32_t n_given) {
    // Positions are 1-based and inclusive; 64-bit sums keep start + n from wrapping.
    int64_t first = std::max<int64_t>(start, 1);
    int64_t last = n_given ? std::min<int64_t>(int64_t{start} + n - 1, s->length) : s->length;
    if (first > s->length || last < first) {
        return part_of(s, 0, 0);
    }
    return part_of(s, static_cast<int32_t>(first - 1), static_cast<int32_t>(last - first + 1));
}

int32_t vxs_equal(vxs* a, vxs* b) {
    return truth(
        a->length == b->length &&
        (a->length == 0 || std::memcmp(a->data, b->data, static_cast<size_t>(a->length)) == 0));
}

int32_t vxs_notequal(vxs* a, vxs* b) {
    return ~vxs_equal(a, b);
}
int32_t vxs_lessthan(vxs* a, vxs* b) {
    return truth(compare(a, b) < 0);
}
int32_t vxs_greaterthan(vxs* a, vxs* b) {
    return truth(compare(a, b) > 0);
}
int32_t vxs_lessorequal(vxs* a, vxs* b) {
    return truth(compare(a, b) <= 0);
}
int32_t vxs_greaterorequal(vxs* a, vxs* b) {
    return truth(compare(a, b) >= 0);
}

int32_t vxs_asc(vxs* s) {
    return vxs_asc(s, 1);
}

int32_t vxs_asc(vxs* s, int32_t position) {
    if (position < 1 || position > s->length) {
        error(illegal_function_call);
        return 0;
    }
    return s->data[position - 1];
}

vxs* func_chr(int32_t code) {
    if (static_cast<uint32_t>(code) >= 256) {
        vxs* empty = vxs_new(0, 1);
        error(illegal_function_call);
        return empty;
    }
    vxs* s = vxs_new(1, 1);
    s->data[0] = static_cast<uint8_t>(code);
    return s;
}

vxs* func_string(int32_t count, int32_t code) {
    return filled(count, static_cast<uint8_t>(code));
}

vxs* func_space(int32_t count) {
    return filled(count, ' ');
}

int32_t func_instr(int32_t start, vxs* haystack, vxs* needle, int32_t start_given) {
    if (haystack->length == 0) {
        return 0;
    }
    if (!start_given) {
        start = 1;
    }
    if (start <= 0) {
        if (needle->length == 0) {
            return 0;
        }
        start = 1;
    }
    if (start > haystack->length) {
        return 0;
    }
    if (needle->length == 0) {
        return start;
    }
    if (int64_t{start} + needle->length - 1 > haystack->length) {
        return 0;
    }
    const uint8_t* end = haystack->data + haystack->length - needle->length + 1;
    for (const uint8_t* p = haystack->data + start - 1; p < end; ++p) {
        p = static_cast<const uint8_t*>(
            std::memchr(p, needle->data[0], static_cast<size_t>(end - p)));
        if (p == nullptr) {
            return 0;
        }
        if (std::memcmp(p, needle->data, static_cast<size_t>(needle->length)) == 0) {
            return static_cast<int32_t>(p - haystack->data) + 1;
        }
    }
    return 0;
}
