// The editor's journal of unsaved edits as recover and check read it: the level file its first
// line names, its edits, whether they are all in a level file already, and its retirement once
// recover wrote them into that level file (JOURNAL.applied, .applied.1, ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "levels/level_file.h"

namespace levels {

// A journal is read whole or not at all: no journal of the editor comes near this size.
inline constexpr size_t journal_bound_bytes = size_t{64} << 20;

// One line "level L, column C, row R: OLD -> NEW".
struct journal_edit {
    int32_t level = 0;
    int32_t column = 0;
    int32_t row = 0;
    int32_t old_value = 0;
    int32_t new_value = 0;
    int32_t line = 0;  // its line in the journal
};

// A journal as read.
struct journal_text {
    std::string problem;              // why it cannot be read whole; "" when it was
    std::string level_name;           // the level file its first line names, beside the journal
    std::vector<journal_edit> edits;  // in the order they were made
    int32_t cut_line = 0;             // a last line cut short as it was written, left out (0: none)
};

// Reads the journal at `path`: its first line, then one edit a line (lines ending in CR LF are
// taken as well). A line that does not parse refuses the whole journal, unless it is the last
// line and has no line end: the editor was stopped while writing it.
journal_text read_journal(const std::string& path);

// Whether the level file at `level_path` is the one the journal at `journal_path` names in its
// first line (taken beside the journal: the editor names both from its own directory).
bool journal_belongs_to(const std::string& journal_path, const journal_text& journal,
                        const std::string& level_path);

// Whether `values` hold the last new value of every cell the edits change.
bool edits_all_in(const std::vector<journal_edit>& edits, const level_array& values);

// The first edit that does not find in its cell the old value it was made against, with the
// edits before it applied in order (nullptr when every edit finds it); `held` is what that cell
// holds then. Such a journal was made against another version of the level file.
const journal_edit* edit_against_another_version(const std::vector<journal_edit>& edits,
                                                 level_array values, int32_t& held);

// Whether the name says that recover applied the journal (it ends in .applied or .applied.N).
bool has_applied_name(const std::string& journal_path);

// Renames the journal to the first free name JOURNAL.applied, .applied.1, ...; returns it, or ""
// with `error` set.
std::string mark_applied(const std::string& journal_path, std::string& error);

}  // namespace levels
