// The editor's own edits of the level file since it last loaded or saved it, and the save at F3
// that adds them to a version another program wrote meanwhile.
//
// The record is the levels as the editor last loaded or saved them, and a mark on every cell the
// editor has set since: a cell is the editor's own edit when it is marked and differs from that
// version. It lives in memory, so it holds whether or not a journal could be written.
#pragma once

#include <cstdint>

struct vxs;

// After the level file was loaded (or the load failed): the levels in memory are the version the
// edits are counted from.
void own_edits_loaded();
// Cell (column, row) of `level` was set by the editor.
void own_edit_made(int32_t level, int32_t column, int32_t row);

// BSAVE of the level array at F3, under the writers' lock of the level file. When the file on
// disk is no longer the version the editor counts its edits from, the file as it is now is
// read and the editor's own edits put on top of it (a cell changed on both sides keeps the
// editor's value, and only then is the other version kept as NAME.changed); that is saved, and
// the levels in memory become it, the level shown drawn again when it changed. A file that no
// longer loads as a level file is kept as NAME.damaged and the editor's levels are saved.
void save_levels_merging(vxs* name, int32_t offset, int32_t length);
