// Reaching array elements: subscript conversion, the bounds check, VARSEG, VARPTR and VARPTR$,
// LBOUND and UBOUND.
#include <cstring>

#include <gtest/gtest.h>

#include "runtime/strings/strings.h"
#include "tests/memory/memory_test_support.h"
#include "tests/support/runtime_fixture.h"

// Checks how a list of subscripts turns into an element address, an offset and a segment, and how
// array bounds are reported. The fixture places the editor's arrays after the base set-up, so
// tests can use the global descriptors directly; two tests add a small static array of their own.
// Expected values are byte distances from the array's data start. Failures show up as error 9 in
// the shared frame.new_error, which stays set until a test clears it or calls runtime_init.
class ArrayAccess : public RuntimeTest {
   protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        place_editor_arrays();
    }
    // Byte offset of an element from its array's data start.
    template <typename... Index>
    static int64_t offset_of(const array_descriptor* a, int32_t size, Index... indices) {
        // Subtracting data_start makes the result independent of where the array was placed, so
        // the tables can hold fixed numbers.
        return array_element(a, size, indices...) - reinterpret_cast<uint8_t*>(a->data_start);
    }
};

TEST_F(ArrayAccess, the_first_index_varies_fastest) {
    struct levels_case {
        int l, x, y;
        int64_t byte;
    };
    // LEVELS has 61 x 17 x 13 two-byte elements, so one step in the second index skips 61 elements
    // (122 bytes) and one in the third 61 * 17 = 1037 (2074 bytes). The last element is 60 + 976 +
    // 12444 = 13480, at byte 26960.
    const levels_case cases[] = {
        {0, 0, 0, 0}, {1, 0, 0, 2}, {0, 1, 0, 122}, {0, 0, 1, 2074}, {60, 16, 12, 26960},
    };
    for (const levels_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "LEVELS(" << c.l << "," << c.x << "," << c.y << ")");
        EXPECT_EQ(offset_of(__ARRAY_INTEGER_LEVELS, 2, c.l, c.x, c.y), c.byte);
        EXPECT_EQ(array_varptr(__ARRAY_INTEGER_LEVELS, 2, c.l, c.x, c.y), c.byte);
    }
    // Each k of SPRITES selects one contiguous 132-byte image block.
    EXPECT_EQ(offset_of(__ARRAY_SINGLE_SPRITES, 4, 0, 5), 660);
    // The last element: (32 + 33 * 63) * 4 = 8444.
    EXPECT_EQ(offset_of(__ARRAY_SINGLE_SPRITES, 4, 32, 63), 8444);
    EXPECT_EQ(frame.new_error, 0);
}

TEST_F(ArrayAccess, an_index_out_of_range_raises_9_and_stays_inside_the_array) {
    struct bad_case {
        int l, x, y;
        int64_t byte;  // where the access lands instead
    };
    const bad_case cases[] = {
        {61, 0, 0, 0},                        // one past the last level: level offset 0
        {61, 5, 3, 2 * (61 * 5 + 1037 * 3)},  // only the failing dimension is replaced
        {-1, 0, 0, 0},  // below the lower bound fails through the unsigned compare
        {4, 17, 0, 8},
        {4, 0, -1, 8},
        {4, 0, 13, 8},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "LEVELS(" << c.l << "," << c.x << "," << c.y << ")");
        // Clears the error 9 of the previous case, which would otherwise satisfy the check below;
        // the arrays are then placed anew.
        runtime_init();
        place_editor_arrays();
        EXPECT_EQ(offset_of(__ARRAY_INTEGER_LEVELS, 2, c.l, c.x, c.y), c.byte);
        EXPECT_EQ(frame.new_error, 9);
    }
}

TEST_F(ArrayAccess, single_subscripts_round_half_to_even) {
    struct single_case {
        float index;
        int64_t element;
        int32_t error;
    };
    // DEFSPR ends at 32, so rounding decides whether an index near the edge is valid: 32.5 becomes
    // 32 and passes, 32.6 becomes 33 and fails. Likewise -0.5 becomes 0, but -0.6 becomes -1.
    // Values too large for an integer and NaN raise 9 too, and the access lands on element 0.
    const single_case cases[] = {
        {2.5f, 2, 0},    {3.5f, 4, 0},    {0.5f, 0, 0},   {-0.5f, 0, 0},
        {2.4999f, 2, 0}, {2.5001f, 3, 0}, {32.5f, 32, 0}, {32.6f, 0, 9},
        {-0.6f, 0, 9},   {1e20f, 0, 9},   {-1e20f, 0, 9}, {__builtin_nanf(""), 0, 9},
    };
    for (const single_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "DEFSPR(" << c.index << ")");
        frame.new_error = 0;
        EXPECT_EQ(offset_of(__ARRAY_SINGLE_DEFSPR, 4, c.index), 4 * c.element);
        EXPECT_EQ(frame.new_error, c.error);
    }
    // Mixed subscripts as the editor writes them: a whole level number, single cell coordinates.
    frame.new_error = 0;
    // 4.5 rounds down to 4 and 1.5 up to 2, both to the even neighbour, giving element 3 + 244 +
    // 2074 = 2321.
    EXPECT_EQ(offset_of(__ARRAY_INTEGER_LEVELS, 2, int16_t{3}, 4.5f, 1.5f),
              2 * (3 + 61 * 4 + 1037 * 2));
    EXPECT_EQ(frame.new_error, 0);
}

TEST_F(ArrayAccess, lower_bounds_other_than_zero_are_subtracted_first) {
    // Eleven by three elements, so (-5, 10) is element 0 and (5, 12) is the last, number 32.
    const array_bounds bounds[] = {{-5, 5}, {10, 12}};
    const array_descriptor* a = array_place_static(2, bounds, 8);
    EXPECT_EQ(offset_of(a, 8, -5, 10), 0);
    EXPECT_EQ(offset_of(a, 8, 5, 12), 8 * (10 + 11 * 2));
    EXPECT_EQ(frame.new_error, 0);
    // 9 lies below the second lower bound and counts as offset 0 in that dimension, while the
    // valid first index still contributes 0 - (-5) = 5 elements.
    EXPECT_EQ(offset_of(a, 8, 0, 9), 8 * 5);
    EXPECT_EQ(frame.new_error, 9);
}

TEST_F(ArrayAccess, a_segment_and_offset_reach_the_same_byte_as_the_element) {
    // The editor hands VARSEG:VARPTR to the memory-image files; the bytes there must be the
    // element's, little-endian.
    int16_t value = 0x1234;
    std::memcpy(array_element(__ARRAY_INTEGER_LEVELS, 2, 5, 2, 3), &value, 2);
    // PEEK takes an offset alone and reads from the DEF SEG segment, so that must be the array's
    // own segment first.
    sub_defseg(array_varseg(__ARRAY_INTEGER_LEVELS), 1);
    const auto offset = static_cast<int32_t>(array_varptr(__ARRAY_INTEGER_LEVELS, 2, 5, 2, 3));
    EXPECT_EQ(func_peek(offset), 0x34);
    EXPECT_EQ(func_peek(offset + 1), 0x12);
    // VARSEG does not depend on the element.
    EXPECT_EQ(array_varseg(__ARRAY_SINGLE_SPRITES), 0x1050);
}

TEST_F(ArrayAccess, lbound_and_ubound_report_each_dimension) {
    const array_bounds bounds[] = {{-3, 4}, {1, 1}};
    const array_descriptor* a = array_place_static(2, bounds, 2);
    struct bound_case {
        const array_descriptor* a;
        int32_t d, n;
        int64_t lower, upper;
    };
    const bound_case cases[] = {
        {__ARRAY_INTEGER_LEVELS, 1, 3, 0, 60},
        {__ARRAY_INTEGER_LEVELS, 2, 3, 0, 16},
        {__ARRAY_INTEGER_LEVELS, 3, 3, 0, 12},
        {__ARRAY_SINGLE_SPRITES, 2, 2, 0, 63},
        {a, 1, 2, -3, 4},
        {a, 2, 2, 1, 1},
    };
    for (const bound_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dimension " << c.d);
        EXPECT_EQ(func_lbound(c.a, c.d, c.n), c.lower);
        EXPECT_EQ(func_ubound(c.a, c.d, c.n), c.upper);
    }
    EXPECT_EQ(frame.new_error, 0);
}

TEST_F(ArrayAccess, lbound_and_ubound_reject_bad_dimensions_and_unallocated_arrays) {
    // A descriptor marked as declared but without storage. Dimension 1 of 1 is a valid number, so
    // the error has to come from the array's state.
    alignas(8) int64_t unallocated[6] = {0, ARRAY_DECLARED, 0, 10, 1, 0};
    const auto* blank = reinterpret_cast<const array_descriptor*>(unallocated);
    struct bad_case {
        const array_descriptor* a;
        int32_t d, n;
    };
    const bad_case cases[] = {
        {__ARRAY_INTEGER_LEVELS, 0, 3},
        {__ARRAY_INTEGER_LEVELS, 4, 3},
        {__ARRAY_INTEGER_LEVELS, -1, 3},
        {blank, 1, 1},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dimension " << c.d << " of " << c.n);
        frame.new_error = 0;
        EXPECT_EQ(func_lbound(c.a, c.d, c.n), 0);
        EXPECT_EQ(frame.new_error, 9);
        // Cleared again between the two calls, or the 9 raised by LBOUND would hide a UBOUND that
        // raises nothing.
        frame.new_error = 0;
        EXPECT_EQ(func_ubound(c.a, c.d, c.n), 0);
        EXPECT_EQ(frame.new_error, 9);
    }
}

TEST_F(ArrayAccess, varptr_string_packs_the_type_and_the_offset_low_byte_first) {
    vxs* s = func_varptr_helper(0xAB, 0x1234);
    // Both assertions stop the test before the data bytes are read through a null or too short
    // string.
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->length, 3);
    EXPECT_NE(s->temporary, 0);
    EXPECT_EQ(s->data[0], 0xAB);
    EXPECT_EQ(s->data[1], 0x34);
    EXPECT_EQ(s->data[2], 0x12);
}
