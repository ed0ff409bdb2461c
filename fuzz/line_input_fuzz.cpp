// The per-keystroke check of line input for every kind of target, fed arbitrary keystroke
// sequences the way the input line applies them: a typed character is kept only when the field
// it lands in is still accepted, Backspace takes the last character back. Checked after every
// key: the text shown is accepted, taking a character back never leaves a refused text, the same
// text always gives the same verdict and value, strings hold exactly their field, and decimal
// integers are accepted exactly when they lie in the target's range.
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_support.h"
#include "runtime/input/input.h"
#include "runtime/input/line_input.h"
#include "runtime/strings/strings.h"

namespace {

constexpr int32_t fixed_length_max = 20;

struct target {
    uint32_t type = 0;
    alignas(16) uint8_t number[16] = {};  // the value of a numeric target
    vxs* string = nullptr;
    void* address() { return string != nullptr ? static_cast<void*>(string) : number; }
};

uint32_t type_of_kind(int kind) {
    static constexpr uint32_t types[] = {8,
                                         16,
                                         32,
                                         64,
                                         input_type_unsigned | 8,
                                         input_type_unsigned | 16,
                                         input_type_unsigned | 32,
                                         input_type_unsigned | 64,
                                         input_type_float | 32,
                                         input_type_float | 64,
                                         input_type_float | 256,
                                         input_type_string};
    return types[kind];
}

// The fields of a line: commas split it outside quotation marks, which are not part of a field.
// The field the last character lands in is the one the check sees; false for a line that has
// more fields than targets or text after a closing quotation mark.
bool last_field(const std::string& line, size_t targets, bool whole_line, size_t& index,
                std::string& field) {
    index = 0;
    field.clear();
    if (whole_line) {
        field = line;
        return true;
    }
    bool at_start = true;
    bool quoted = false;
    bool closed = false;
    for (const char c : line) {
        if (c == ',' && !quoted) {
            if (index + 1 == targets) {
                return false;
            }
            ++index;
            field.clear();
            at_start = true;
            closed = false;
            continue;
        }
        if (c == '"' && (at_start || quoted)) {
            quoted = at_start;
            closed = !quoted;
            at_start = false;
            continue;
        }
        if (closed) {
            return false;
        }
        field.push_back(c);
        at_start = false;
    }
    return true;
}

bool check(target& t, const std::string& field) {
    return input_check_field(t.type, t.address(), reinterpret_cast<const uint8_t*>(field.data()),
                             int32_t(field.size()));
}

std::string value_of(target& t) {
    if (t.string != nullptr) {
        return vxs_to_std(t.string);
    }
    return std::string(reinterpret_cast<const char*>(t.number), sizeof t.number);
}

// Plain decimal integers: "-" and digits, no leading zero. Accepted exactly when in range, and
// then the target holds the value.
void check_decimal_integer(target& t, const std::string& field, bool accepted) {
    if (t.type & (input_type_string | input_type_float)) {
        return;
    }
    const bool negative = !field.empty() && field[0] == '-';
    const std::string digits = field.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > 19 || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return;
    }
    const uint64_t magnitude = std::strtoull(digits.c_str(), nullptr, 10);
    const uint32_t bits = t.type & input_type_size_mask;
    const bool is_unsigned = (t.type & input_type_unsigned) != 0;
    const uint64_t largest = bits == 64
                                 ? (is_unsigned ? ~0ull : (1ull << 63) - 1)
                                 : (is_unsigned ? (1ull << bits) - 1 : (1ull << (bits - 1)) - 1);
    bool in_range = false;
    if (negative) {
        in_range = !is_unsigned && magnitude <= largest + 1;
    } else {
        in_range = magnitude <= largest;
    }
    if (accepted != in_range) {
        std::fprintf(stderr, "type %#x, field \"%s\": %s\n", t.type, field.c_str(),
                     accepted ? "accepted" : "refused");
        fuzz_mismatch("range of a decimal integer");
    }
    if (accepted) {
        const uint64_t pattern = negative ? 0 - magnitude : magnitude;
        uint64_t stored = 0;
        std::memcpy(&stored, t.number, bits / 8);
        const uint64_t mask = bits == 64 ? ~0ull : (1ull << bits) - 1;
        FUZZ_CHECK(stored == (pattern & mask));
    }
}

// Whole decimal numbers (no leading zero) for floating targets: accepted when well inside the
// type's range, refused when well outside it.
void check_float_range(const target& t, const std::string& field, bool accepted) {
    const uint32_t bits = t.type & input_type_size_mask;
    if (!(t.type & input_type_float) || bits == 256 || field.empty() || field.size() > 400 ||
        field[0] == '0' || field.find_first_not_of("0123456789") != std::string::npos) {
        return;
    }
    const double value = std::strtod(field.c_str(), nullptr);
    const double largest = bits == 32 ? double(FLT_MAX) : DBL_MAX;
    if (value < largest * 0.999999) {
        FUZZ_CHECK(accepted);
    } else if (bits == 32 && value > largest * 1.000001) {
        FUZZ_CHECK(!accepted);
    }
}

}  // namespace

FUZZ_RUNTIME_STARTED_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fuzz_clear_error();
    const uint32_t mark = strings.vxs_tmp_list_nexti;
    static uint8_t fixed_storage[3][fixed_length_max];

    const size_t count = in.ConsumeIntegralInRange<size_t>(1, 3);
    std::vector<target> targets(count);
    bool whole_line = false;
    for (size_t i = 0; i < count; ++i) {
        const int kind = in.ConsumeIntegralInRange<int>(0, 13);
        target& t = targets[i];
        if (kind <= 11) {
            t.type = type_of_kind(kind);
            if (kind == 11) {
                t.string = vxs_new(0, 0);
            }
        } else if (kind == 12) {
            const int32_t length = in.ConsumeIntegralInRange<int32_t>(0, fixed_length_max);
            t.type = input_type_string | uint32_t(length);
            t.string = vxs_new_fixed(fixed_storage[i], length, 0);
        } else {
            t.type = input_type_string | input_type_whole_line;
            t.string = vxs_new(0, 0);
            whole_line = i == 0;
        }
        input_clear_target(t.type, t.address());
    }
    whole_line = whole_line && count >= 1;

    std::string line;  // the text shown on the input line
    const std::string keys = in.ConsumeRemainingBytesAsString();
    for (const char key : keys) {
        std::string candidate = line;
        const bool take_back = key == '\b';
        if (take_back) {
            if (line.empty()) {
                continue;
            }
            candidate.pop_back();
        } else {
            candidate.push_back(key);
        }
        size_t index = 0;
        std::string field;
        const bool split = last_field(candidate, count, whole_line, index, field);
        const bool accepted = split && check(targets[index], field);
        if (split) {
            check_decimal_integer(targets[index], field, accepted);
            check_float_range(targets[index], field, accepted);
        }
        if (take_back) {
            // The text before the last key was shown, so it was accepted: one character less
            // must be accepted too, or Backspace would take more than the one character.
            FUZZ_CHECK(accepted);
        }
        if (accepted) {
            const std::string value = value_of(targets[index]);
            FUZZ_CHECK(check(targets[index], field));
            FUZZ_CHECK(value_of(targets[index]) == value);
            target& t = targets[index];
            if (t.type & input_type_string) {
                std::string expected = field;
                if (t.string->fixed_length) {
                    expected.resize(size_t(t.string->length), ' ');
                }
                FUZZ_CHECK(vxs_to_std(t.string) == expected);
            }
            line = candidate;
        }
        vxs_release_temps(mark, 0);
    }
    // An empty field is always accepted, or the input line could never be emptied again.
    for (target& t : targets) {
        FUZZ_CHECK(check(t, ""));
        if (t.string != nullptr) {
            vxs_free(t.string);
        }
    }
    vxs_release_temps(mark, 0);
    fuzz_clear_error();
    return 0;
}
