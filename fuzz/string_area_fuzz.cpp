// The string area under random sequences of the string operations, each sequence step one
// statement (its temporaries released at its end), checked after every step against plain
// std::string copies of the same variables. Two of the variables live in the default data
// segment of emulated memory and one is a fixed-length view, as the program's own variables do.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_support.h"
#include "runtime/strings/strings.h"

namespace {

constexpr int variables = 8;
constexpr int first_cmem = 5;  // variables 5 and 6 live in emulated memory
constexpr int fixed = 7;       // variable 7 is a fixed-length view of 12 bytes
constexpr int32_t fixed_length = 12;
constexpr size_t heap_limit = 4096;  // longest text of an ordinary variable
constexpr size_t cmem_limit = 512;   // longest text of a variable in emulated memory

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 32);
        }
    }
    return s;
}
std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c + 32);
        }
    }
    return s;
}

// INSTR as the language defines it: 1-based, an empty needle found at the start position, a
// start below 1 read as 1 (but an empty needle then is not found).
int32_t model_instr(int32_t start, const std::string& hay, const std::string& needle) {
    if (hay.empty()) {
        return 0;
    }
    if (start <= 0) {
        if (needle.empty()) {
            return 0;
        }
        start = 1;
    }
    if (start > int32_t(hay.size())) {
        return 0;
    }
    if (needle.empty()) {
        return start;
    }
    const size_t at = hay.find(needle, size_t(start - 1));
    return at == std::string::npos ? 0 : int32_t(at + 1);
}

int32_t truth(bool b) {
    return b ? -1 : 0;
}

}  // namespace

// The variables in emulated memory are made once, as a program makes its variables: each has a
// record on the emulated stack that lives as long as the program.
std::array<vxs*, variables> cmem_variables{};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    runtime_init();
    for (int i = first_cmem; i < fixed; ++i) {
        cmem_variables[size_t(i)] = vxs_new_cmem(0, 0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fuzz_clear_error();
    static uint8_t fixed_storage[fixed_length];
    std::memset(fixed_storage, ' ', sizeof fixed_storage);

    std::array<vxs*, variables> v{};
    std::array<std::string, variables> model;
    for (int i = 0; i < variables; ++i) {
        v[size_t(i)] = i == fixed        ? vxs_new_fixed(fixed_storage, fixed_length, 0)
                       : i >= first_cmem ? cmem_variables[size_t(i)]
                                         : vxs_new(0, 0);
        if (i >= first_cmem && i != fixed) {
            vxs_set(v[size_t(i)], vxs_new(0, 1));
        }
    }
    model[fixed] = std::string(fixed_length, ' ');
    const uint32_t outer_mark = strings.vxs_tmp_list_nexti;

    auto limit_of = [](int i) { return i >= first_cmem && i != fixed ? cmem_limit : heap_limit; };
    // Assigns the value `s` (a result the runtime made) to variable d, and the model's text too.
    auto assign = [&](int d, vxs* s, std::string text) {
        if (text.size() > limit_of(d)) {
            return;
        }
        vxs_set(v[size_t(d)], s);
        if (d == fixed) {
            text.resize(fixed_length, ' ');
        }
        model[size_t(d)] = text;
    };

    while (in.remaining_bytes() > 0) {
        const uint32_t mark = strings.vxs_tmp_list_nexti;
        const int d = in.ConsumeIntegralInRange<int>(0, variables - 1);
        const int a = in.ConsumeIntegralInRange<int>(0, variables - 1);
        const int b = in.ConsumeIntegralInRange<int>(0, variables - 1);
        vxs* va = v[size_t(a)];
        vxs* vb = v[size_t(b)];
        const std::string& ma = model[size_t(a)];
        const std::string& mb = model[size_t(b)];
        switch (in.ConsumeIntegralInRange<int>(0, 11)) {
            case 0: {  // a literal
                static std::string literal;
                literal = in.ConsumeRandomLengthString(64);
                assign(d, vxs_new_txt_len(literal.data(), int32_t(literal.size())), literal);
                break;
            }
            case 1:  // a + b, a variable added to itself included
                if (ma.size() + mb.size() <= limit_of(d)) {
                    assign(d, vxs_add(va, vb), ma + mb);
                }
                break;
            case 2: {
                const int32_t n = in.ConsumeIntegralInRange<int32_t>(-4, 80);
                const size_t k = size_t(std::clamp<int32_t>(n, 0, int32_t(ma.size())));
                assign(d, vxs_left(va, n), ma.substr(0, k));
                break;
            }
            case 3: {
                const int32_t n = in.ConsumeIntegralInRange<int32_t>(-4, 80);
                const size_t k = size_t(std::clamp<int32_t>(n, 0, int32_t(ma.size())));
                assign(d, vxs_right(va, n), ma.substr(ma.size() - k));
                break;
            }
            case 4: {
                const int32_t start = in.ConsumeIntegralInRange<int32_t>(-2, 80);
                const bool given = in.ConsumeBool();
                const int32_t n = given ? in.ConsumeIntegral<int32_t>() : 0;
                const int64_t first = std::max<int64_t>(start, 1);
                const int64_t last = given ? std::min<int64_t>(int64_t(start) + n - 1, ma.size())
                                           : int64_t(ma.size());
                std::string expected;
                if (last >= first && first <= int64_t(ma.size())) {
                    expected = ma.substr(size_t(first - 1), size_t(last - first + 1));
                }
                assign(d, func_mid(va, start, n, given ? 1 : 0), expected);
                break;
            }
            case 5:
                assign(d, vxs_ucase(va), upper(ma));
                break;
            case 6:
                assign(d, vxs_lcase(va), lower(ma));
                break;
            case 7: {
                const int32_t count = in.ConsumeIntegralInRange<int32_t>(-3, 300);
                const int32_t code = in.ConsumeIntegralInRange<int32_t>(0, 255);
                const std::string text(size_t(std::max(count, 0)), char(code));
                if (in.ConsumeBool()) {
                    assign(d, func_string(count, code), text);
                } else {
                    assign(d, func_space(count), std::string(text.size(), ' '));
                }
                break;
            }
            case 8: {
                const int32_t code = in.ConsumeIntegralInRange<int32_t>(-2, 257);
                vxs* r = func_chr(code);
                if (code < 0 || code > 255) {
                    FUZZ_CHECK(frame.new_error == 5);
                    fuzz_clear_error();
                } else {
                    assign(d, r, std::string(1, char(code)));
                }
                break;
            }
            case 9:  // an ordinary variable freed and made anew, empty
                if (d < first_cmem) {
                    vxs_free(v[size_t(d)]);
                    v[size_t(d)] = vxs_new(0, 0);
                    model[size_t(d)].clear();
                }
                break;
            case 10: {  // comparisons and ASC: values, no change
                FUZZ_CHECK(vxs_equal(va, vb) == truth(ma == mb));
                FUZZ_CHECK(vxs_notequal(va, vb) == truth(ma != mb));
                const auto ua = reinterpret_cast<const unsigned char*>(ma.data());
                const auto ub = reinterpret_cast<const unsigned char*>(mb.data());
                const bool less =
                    std::lexicographical_compare(ua, ua + ma.size(), ub, ub + mb.size());
                const bool greater =
                    std::lexicographical_compare(ub, ub + mb.size(), ua, ua + ma.size());
                FUZZ_CHECK(vxs_lessthan(va, vb) == truth(less));
                FUZZ_CHECK(vxs_greaterthan(va, vb) == truth(greater));
                FUZZ_CHECK(vxs_lessorequal(va, vb) == truth(!greater));
                FUZZ_CHECK(vxs_greaterorequal(va, vb) == truth(!less));
                const int32_t position = in.ConsumeIntegralInRange<int32_t>(-1, 70);
                const int32_t code = vxs_asc(va, position);
                if (position < 1 || position > int32_t(ma.size())) {
                    FUZZ_CHECK(frame.new_error == 5);
                    fuzz_clear_error();
                } else {
                    FUZZ_CHECK(code == uint8_t(ma[size_t(position - 1)]));
                }
                break;
            }
            case 11: {  // INSTR, with and without a start
                const bool given = in.ConsumeBool();
                const int32_t start = given ? in.ConsumeIntegralInRange<int32_t>(-1, 70) : 1;
                const int32_t expected = model_instr(start, ma, mb);
                FUZZ_CHECK(func_instr(start, va, vb, given ? 1 : 0) == expected);
                break;
            }
        }
        FUZZ_CHECK(frame.new_error == 0);
        vxs_release_temps(mark, 0);
        for (int i = 0; i < variables; ++i) {
            FUZZ_CHECK(vxs_to_std(v[size_t(i)]) == model[size_t(i)]);
        }
    }
    vxs_release_temps(outer_mark, 0);
    for (int i = 0; i < variables; ++i) {
        if (i < first_cmem || i == fixed) {
            vxs_free(v[size_t(i)]);
        }
    }
    return 0;
}
