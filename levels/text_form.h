// The plain-text form of a level file: one block of 12 rows of 16 cells per level 1..60 and a
// section for the values the editor neither shows nor changes, so that the text carries every
// byte of the level array.
#pragma once

#include <cstdint>
#include <string>

#include "levels/level_file.h"

namespace levels {

inline constexpr const char* text_form_first_line = "KOREL levels 1";

// The text of `values`, as `dump` writes it.
std::string levels_to_text(const level_array& values);

// A problem found in a text, at a 1-based line and column.
struct text_problem {
    int32_t line = 0;
    int32_t column = 0;
    std::string message;
};

// Reads a text written by `levels_to_text` (or by hand). On success returns true and fills
// `values`; otherwise returns false, fills `problem` with the first problem, and leaves `values`
// alone.
bool levels_from_text(const std::string& text, level_array& values, text_problem& problem);

}  // namespace levels
