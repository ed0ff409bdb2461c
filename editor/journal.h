// What the editor's recovery journal offers the editor and korel-levels (recover, and the warning
// that the editor holds a file): the journal's form, its writing, and the editor's hold on the
// level file.
//
// From the first edit after a load or a save, every changed cell is appended to LEVELS.unsaved
// beside the level file, one line a cell in the form the level tool's diff speaks
// ("level 3, column 5, row 7: M -> A"), with a plain write as the edit happens: a killed editor
// loses nothing already written. The bytes reach the disk at most a second later, on a thread of
// the journal's own, never on the key's path. A save that worked removes the journal. A journal
// that an earlier run left is never written over: it is kept as LEVELS.unsaved.1, .2, ...; beside
// the journal of an editor still running, a second one writes the first free numbered name.
// When a journal cannot be made or a write of it fails, the editor says so once on standard
// error and the journal takes no further line, so that it always holds a whole prefix of the
// edits; the next save that works ends it, and the edits after it are journaled again.
//
// While it runs, the editor holds a shared advisory lock (flock) on the level file it loaded or
// last saved, so that the level tool can tell the user that the editor has the file open.
#pragma once

#include <cstdint>
#include <string>

// The journal's first line: a comment that says what the file is and how to apply it.
inline constexpr const char* journal_first_line_start = "# KOREL unsaved edits of ";
// The name of the journal of the level file at `level_path`.
std::string journal_name_of(const std::string& level_path);
// "level 3, column 5, row 7": a cell's place, as every message of the editor and the level tool
// names it.
std::string cell_place(int32_t level, int32_t column, int32_t row);
// "PLACE: M -> A": one cell's change, as the journal and the level tool's diff write it.
std::string cell_change(const std::string& place, int32_t old_value, int32_t new_value);
// "level 3, column 5, row 7: M -> A": one changed cell.
std::string journal_line(int32_t level, int32_t column, int32_t row, int32_t old_value,
                         int32_t new_value);
// A cell as the journal, the text form and the diff write it: "." for 0, A..P for 1..16,
// 17..63 as numbers, any other value in brackets ("[-1]", "[64]").
std::string cell_spelling(int32_t value);

// After the level file at `level_path` was loaded (or the load failed): the journal starts anew
// at the next edit, and the editor holds the file.
void journal_loaded(const char* level_path);
// Cell (column, row) of `level` changed from `old_value` to `new_value`.
void journal_cell_changed(int32_t level, int32_t column, int32_t row, int16_t old_value,
                          int16_t new_value);
// After the save of the levels: when it worked (no error pending) the journal ends and the
// editor holds the file it wrote.
void journal_saved();
// Forgets the journal and the hold of an earlier run in this process (the editor's start-up).
void journal_reset();

// Whether a running editor still writes the journal at `path` (it holds an exclusive lock on it).
bool journal_written_by_editor(const std::string& path);
// Whether an editor holds the file at `path` (its shared lock keeps an exclusive one out), or
// writes its journal of unsaved edits beside it.
bool level_file_held_by_editor(const std::string& path);
