// Strings that live in the default data segment of emulated memory, with their records.
#include <string>

#include "runtime/memory/memory.h"
#include "runtime/strings/strings.h"
#include "tests/support/runtime_fixture.h"

namespace {

std::string text(const vxs* s) {
    return vxs_to_std(s);
}

uint32_t word_at(uint32_t offset) {
    return memory.dblock[offset] | static_cast<uint32_t>(memory.dblock[offset + 1]) << 8;
}

uint32_t offset_of(const vxs* s) {
    return static_cast<uint32_t>(s->data - memory.dblock);
}

// The record of a permanent cmem-resident string must name its current length and offset.
void expect_record_matches(const vxs* s) {
    ASSERT_NE(s->cmem_record, nullptr);
    EXPECT_EQ(word_at(s->cmem_record_offset), static_cast<uint32_t>(s->length));
    EXPECT_EQ(word_at(s->cmem_record_offset + 2u), offset_of(s));
}

}  // namespace

using CmemStrings = RuntimeTest;

TEST_F(CmemStrings, start_up_places_the_empty_string_and_the_single_space_in_the_data_segment) {
    EXPECT_EQ(nothingstring->cmem_resident, 1);
    EXPECT_EQ(nothingstring->length, 0);
    EXPECT_EQ(offset_of(nothingstring), 0x100u);
    EXPECT_EQ(text(singlespace), " ");
    EXPECT_EQ(offset_of(singlespace), 0x100u);
    EXPECT_EQ(memory.vxs_cmem_sp, 0x101u);
    // They are the runtime's own and need no record: the emulated stack keeps its start-up state.
    EXPECT_EQ(singlespace->cmem_record, nullptr);
    EXPECT_EQ(memory.cmem_sp, 0xFFF8u);

    // A variable's record is taken from the stack.
    vxs* variable = vxs_new_cmem(0, 0);
    EXPECT_EQ(variable->cmem_record_offset, 0xFFF4u);
    EXPECT_EQ(memory.cmem_sp, 0xFFF4u);
    expect_record_matches(variable);
}

TEST_F(CmemStrings, assignment_keeps_bytes_and_record_consistent) {
    vxs* a = vxs_new_cmem(0, 0);
    vxs* b = vxs_new_cmem(0, 0);
    vxs_set(b, vxs_new_txt("bee"));            // b is last: grows in place
    vxs_set(a, vxs_new_txt("longer than b"));  // b is in the way: a moves to the top
    EXPECT_EQ(text(a), "longer than b");
    EXPECT_EQ(text(b), "bee");
    EXPECT_GT(a->data, b->data);
    expect_record_matches(a);
    expect_record_matches(b);

    // A cmem temporary is handed over without copying, and the record follows it.
    vxs* temp = vxs_new_cmem(4, 1);
    std::string("tmp!").copy(reinterpret_cast<char*>(temp->data), 4);
    uint8_t* temp_bytes = temp->data;
    vxs_set(b, temp);
    EXPECT_EQ(b->data, temp_bytes);
    EXPECT_EQ(text(b), "tmp!");
    expect_record_matches(b);

    // A heap temporary is copied into the data segment.
    vxs_set(b, vxs_ucase(vxs_add(vxs_new_txt("heap "), func_chr('x'))));
    EXPECT_EQ(text(b), "HEAP X");
    EXPECT_EQ(b->cmem_resident, 1);
    expect_record_matches(b);
}

TEST_F(CmemStrings, a_full_area_is_compacted_before_a_new_string_is_refused) {
    // Fill most of the segment, free the first half and ask for more than the free top holds.
    vxs* first = vxs_new_cmem(30000, 0);
    vxs* second = vxs_new_cmem(0, 0);
    vxs_set(second, vxs_new_txt("survivor"));
    vxs* third = vxs_new_cmem(30000, 0);
    vxs_free(first);
    vxs_free(third);
    vxs* big = vxs_new_cmem(50000, 0);
    EXPECT_EQ(big->length, 50000);
    EXPECT_EQ(text(second), "survivor");
    EXPECT_EQ(offset_of(second), 0x101u);  // slid down behind the single space
    expect_record_matches(second);
    EXPECT_EQ(text(singlespace), " ");
    EXPECT_LE(offset_of(big) + 50000u, memory.cmem_sp);
}

TEST_F(CmemStrings, a_string_larger_than_the_segment_is_a_critical_error) {
    EXPECT_EXIT(vxs_new_cmem(70000, 1), testing::ExitedWithCode(1), "");
}
