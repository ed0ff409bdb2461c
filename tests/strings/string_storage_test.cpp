// The string area and its lists: temporaries and their release, hand-over on assignment, growth in
// place, relocation, compaction and growth of the area.
#include <string>
#include <vector>

#include "runtime/strings/strings.h"
#include "tests/support/runtime_fixture.h"

namespace {

std::string text(const vxs* s) {
    return vxs_to_std(s);
}

// A permanent string holding `value`, as a variable gets it from an assignment of a literal.
vxs* variable(const std::string& value) {
    // The string starts empty and permanent; the assignment then copies the literal's bytes, so
    // `value` need not outlive the call.
    vxs* v = vxs_new(0, 0);
    vxs_set(v, vxs_new_txt_len(value.data(), static_cast<int32_t>(value.size())));
    return v;
}

}  // namespace

using StringStorage = RuntimeTest;

TEST_F(StringStorage, releases_the_temporaries_of_a_statement_back_to_its_mark) {
    vxs* kept = variable("kept");
    // The index of the next free entry in the list of temporaries serves as the mark: whatever is
    // listed from here on belongs to the statement.
    uint32_t mark = strings.vxs_tmp_list_nexti;
    uint32_t heap_entries_before = strings.vxs_heap_list_nexti;

    vxs* joined = vxs_add(vxs_new_txt("ab"), func_chr(65));
    vxs* repeated = func_string(5, 42);
    EXPECT_EQ(text(joined), "abA");
    EXPECT_GT(strings.vxs_tmp_list_nexti, mark);

    // The second argument is handed back unchanged, which lets a release wrap an expression
    // without losing its value.
    EXPECT_EQ(vxs_release_temps(mark, -1), -1);
    EXPECT_EQ(strings.vxs_tmp_list_nexti, mark);
    EXPECT_EQ(strings.vxs_heap_list_nexti, heap_entries_before);
    // The top drops back to the end of the last string left, plus its headroom.
    EXPECT_EQ(strings.vxs_heap_top,
              static_cast<size_t>(kept->data - strings.vxs_heap_area) + kept->length + 32);
    EXPECT_EQ(text(kept), "kept");

    // Freed descriptors come back zeroed before the block hands out new ones.
    vxs* reused = vxs_new_txt("x");
    // Either of the two freed descriptors may be handed out first; what matters is that it comes
    // from the pool and carries nothing over from its earlier use.
    EXPECT_TRUE(reused == joined || reused == repeated);
    EXPECT_EQ(reused->fixed_length, 0);
    EXPECT_EQ(reused->heap_index, 0u);
}

TEST_F(StringStorage, a_condition_passes_its_value_and_frees_what_it_made) {
    uint32_t mark = strings.vxs_tmp_list_nexti;
    vxs* key = func_chr(1);
    // The comparison is an argument and so runs before the release. Its operands are still alive
    // while they are compared, and only the integer outlasts them.
    int32_t value = vxs_release_temps(mark, vxs_equal(key, vxs_new_txt("\x01")));
    EXPECT_EQ(value, -1);
    EXPECT_EQ(strings.vxs_tmp_list_nexti, mark);
    EXPECT_EQ(strings.vxs_tmp_list[mark], vxs_list_free);
}

TEST_F(StringStorage, assigning_the_upper_case_of_a_fresh_temporary_copies_no_bytes) {
    vxs* x = vxs_new(0, 0);
    // Taken after `x` and before the key, so that the key is the only string above the mark.
    uint32_t mark = strings.vxs_tmp_list_nexti;
    vxs* key = func_chr('q');  // the one key read, as INPUT$(1) returns it
    uint8_t* key_bytes = key->data;
    // Read once the key has its bytes; if the top is the same after the assignment, neither the
    // conversion nor the hand-over took new room.
    size_t top = strings.vxs_heap_top;

    // The key is a writable temporary, so it is converted in place, and the assignment then gives
    // its bytes to `x` instead of copying them.
    vxs_set(x, vxs_ucase(key));

    EXPECT_EQ(x->data, key_bytes);
    EXPECT_EQ(text(x), "Q");
    // The hand-over itself takes the key off the list, without waiting for a release.
    EXPECT_EQ(strings.vxs_tmp_list_nexti, mark);
    EXPECT_EQ(strings.vxs_heap_top, top);
    // The heap list must name the new owner of the bytes, since `x` has taken them over from
    // another descriptor.
    EXPECT_EQ(strings.vxs_heap_list[x->heap_index], x);
    EXPECT_EQ(x->temporary, 0);
    // With nothing left above the mark, a release at the end of the statement must not touch the
    // bytes that `x` now owns.
    EXPECT_EQ(vxs_release_temps(mark, 0), 0);
    EXPECT_EQ(text(x), "Q");
}

TEST_F(StringStorage, literals_are_views_that_no_operation_changes) {
    // A named array gives the literal one fixed address, which the checks below compare with.
    static const char literal[] = "aBc";
    vxs* view = vxs_new_txt(literal);
    EXPECT_EQ(view->data, reinterpret_cast<const uint8_t*>(literal));
    EXPECT_EQ(view->read_only, 1);
    EXPECT_EQ(view->temporary, 1);

    // Being a temporary is not enough for a change in place: a view is also read-only, so both
    // functions must copy its bytes first.
    vxs* upper = vxs_ucase(view);
    vxs* left = vxs_left(vxs_new_txt(literal), 2);
    EXPECT_EQ(text(upper), "ABC");
    EXPECT_EQ(text(left), "aB");
    EXPECT_NE(left->data, reinterpret_cast<const uint8_t*>(literal));
    EXPECT_STREQ(literal, "aBc");

    // A null pointer counts as an empty string.
    EXPECT_EQ(vxs_new_txt(nullptr)->length, 0);
    EXPECT_EQ(vxs_new_txt_len("abc", 2)->length, 2);
}

TEST_F(StringStorage, appending_one_byte_at_a_time_to_the_last_string_grows_it_in_place) {
    vxs* grown = vxs_new(0, 0);
    uint8_t* start = grown->data;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        expected += static_cast<char>('a' + i % 26);
        // Each value is one byte longer than the last and `grown` has no string behind it, so it
        // can extend over the free bytes that follow. It keeps its own copy, and `expected` is
        // free to reallocate.
        vxs_set(grown, vxs_new_txt_len(expected.data(), static_cast<int32_t>(expected.size())));
        ASSERT_EQ(grown->data, start) << "after " << i + 1 << " bytes";
    }
    EXPECT_EQ(text(grown), expected);
    // Growth in place leaves the top exactly at the end of the string, without the 32 bytes of
    // headroom that a release leaves behind the last one.
    EXPECT_EQ(strings.vxs_heap_top, static_cast<size_t>(start - strings.vxs_heap_area) + 3000);
}

TEST_F(StringStorage, a_longer_assignment_uses_the_bytes_of_a_freed_neighbour_or_moves) {
    // The three lie in the area in this order, so freeing the middle one opens a hole between `a`
    // and `blocker`.
    vxs* a = variable("12");
    vxs* freed = variable(std::string(40, 'f'));
    vxs* blocker = variable("blocker");
    uint8_t* a_start = a->data;

    vxs_free(freed);
    // The 19 bytes fit before `blocker`, so the string stays where it is.
    vxs_set(a, vxs_new_txt("grown into the hole"));
    EXPECT_EQ(a->data, a_start);
    EXPECT_EQ(text(a), "grown into the hole");
    EXPECT_EQ(text(blocker), "blocker");

    // 200 bytes do not fit before `blocker`, so the string has to move above it.
    std::string longer(200, 'L');
    vxs_set(a, vxs_new_txt_len(longer.data(), 200));
    EXPECT_NE(a->data, a_start);
    EXPECT_GT(a->data, blocker->data);
    EXPECT_EQ(text(a), longer);
    EXPECT_EQ(text(blocker), "blocker");
    // After the move its list entry must still lead back to it.
    EXPECT_EQ(strings.vxs_heap_list[a->heap_index], a);

    // A shorter value is copied into the bytes the string already has.
    uint8_t* moved = a->data;
    vxs_set(a, vxs_new_txt("short"));
    EXPECT_EQ(a->data, moved);
    EXPECT_EQ(text(a), "short");
}

TEST_F(StringStorage, assigning_a_variable_copies_and_leaves_the_source_alone) {
    vxs* source = variable("source text");
    vxs* dest = variable("d");
    vxs_set(dest, source);
    EXPECT_EQ(text(dest), "source text");
    EXPECT_NE(dest->data, source->data);
    // Writing through one string and reading the other proves that they share no bytes.
    dest->data[0] = 'S';
    EXPECT_EQ(text(source), "source text");
}

TEST_F(StringStorage, a_fixed_length_view_is_filled_with_spaces_and_keeps_its_length) {
    // The bytes belong to the test and not to the string area, and no terminator follows them.
    uint8_t storage[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    vxs* fixed = vxs_new_fixed(storage, 6, 0);
    // Two bytes are copied and four spaces fill the rest, which also overwrites the old x
    // characters.
    vxs_set(fixed, vxs_new_txt("ab"));
    EXPECT_EQ(text(fixed), "ab    ");
    // A value that is too long is cut at six bytes rather than moving the view to a larger place.
    vxs_set(fixed, vxs_new_txt("longer than six"));
    EXPECT_EQ(text(fixed), "longer");
    EXPECT_EQ(fixed->data, storage);
}

TEST_F(StringStorage, compaction_slides_strings_over_the_holes_and_keeps_them_intact) {
    std::vector<vxs*> all;
    std::vector<vxs*> kept;
    std::vector<std::string> expected;
    // 2000 strings of about 200 bytes fill 0.4 MiB; freeing three in four leaves holes.
    for (int i = 0; i < 2000; ++i) {
        std::string value(200, static_cast<char>('A' + i % 26));
        // The letters repeat after 26 strings; the number makes each text unique, so a mix-up
        // during the slide would be noticed.
        value += std::to_string(i);
        all.push_back(variable(value));
        if (i % 4 == 3) {
            kept.push_back(all.back());
            expected.push_back(value);
        }
    }
    // Freed only after all are in place; otherwise later strings could settle in the holes.
    for (size_t i = 0; i < all.size(); ++i) {
        if (i % 4 != 3) {
            vxs_free(all[i]);
        }
    }
    size_t area_size = strings.vxs_heap_area_size;
    // A request that just misses the room behind the top forces compaction, which wins enough.
    vxs* big = vxs_new(static_cast<int32_t>(area_size - strings.vxs_heap_top - 31), 0);
    // An unchanged size shows that the room came from closing the holes and not from a larger
    // area.
    EXPECT_EQ(strings.vxs_heap_area_size, area_size);
    EXPECT_EQ(big->data + big->length + 32, strings.vxs_heap_area + strings.vxs_heap_top);
    // The first kept string was the fourth one made; with the three before it gone, it slides to
    // the very start.
    EXPECT_EQ(kept.front()->data, strings.vxs_heap_area);
    for (size_t i = 0; i < kept.size(); ++i) {
        ASSERT_EQ(text(kept[i]), expected[i]) << i;
        if (i > 0) {
            // Sliding keeps the strings in their order, so none can land on one that has not moved
            // yet.
            ASSERT_GT(kept[i]->data, kept[i - 1]->data);
        }
    }
}

TEST_F(StringStorage, the_area_grows_past_one_mebibyte_and_keeps_every_string) {
    std::vector<vxs*> variables;
    std::vector<std::string> expected;
    vxs* total = vxs_new(0, 0);
    std::string total_expected;
    std::string chunk(1000, '#');
    uint32_t mark = strings.vxs_tmp_list_nexti;
    // Each pass adds 1000 bytes, so 1500 passes carry the total well past 1048576.
    for (int i = 0; total_expected.size() < 1500000; ++i) {
        chunk[0] = static_cast<char>('a' + i % 26);
        // TOTAL$ = TOTAL$ + chunk, then a variable of its own every 50 statements.
        vxs_set(total, vxs_add(total, vxs_new_txt_len(chunk.data(), 1000)));
        // Releasing after each statement keeps temporaries from piling up, so the growth is due to
        // strings in use.
        vxs_release_temps(mark, 0);
        total_expected += chunk;
        if (i % 50 == 0) {
            // These short strings must survive while the total keeps growing around them and the
            // area is enlarged.
            variables.push_back(variable(chunk.substr(0, 10) + std::to_string(i)));
            expected.push_back(chunk.substr(0, 10) + std::to_string(i));
        }
    }
    EXPECT_GT(strings.vxs_heap_area_size, size_t{1048576});
    EXPECT_EQ(text(total), total_expected);
    for (size_t i = 0; i < variables.size(); ++i) {
        ASSERT_EQ(text(variables[i]), expected[i]) << i;
    }
}

TEST_F(StringStorage, the_lists_grow_beyond_their_first_size) {
    uint32_t mark = strings.vxs_tmp_list_nexti;
    std::vector<vxs*> temps;
    // Nothing is released inside the loop, so both lists must hold all 70000 strings at once.
    for (int i = 0; i < 70000; ++i) {
        // The remainder keeps the code within 0 to 255, the range that func_chr accepts without an
        // error.
        temps.push_back(func_chr(i % 256));
    }
    EXPECT_GT(strings.vxs_tmp_list_lasti, 65535u);
    EXPECT_GT(strings.vxs_heap_list_lasti, 65535u);
    // 69999 % 256 is 111: the last string still has its own byte after the lists were enlarged.
    EXPECT_EQ(vxs_asc(temps[69999]), 69999 % 256);
    EXPECT_EQ(strings.vxs_tmp_list[temps[69999]->temp_index], temps[69999]);
    vxs_release_temps(mark, 0);
    EXPECT_EQ(strings.vxs_tmp_list_nexti, mark);
    // Every descriptor went back to the pool, which had to grow past its first capacity.
    EXPECT_GE(strings.vxs_recycled_count, 70000u);
}
