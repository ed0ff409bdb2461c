// What the line input's files share: the check of one field against its target and the empty
// value every target starts from.
#pragma once

#include <cstdint>

// Checks the text of one field against a target of the given type word. When the text is
// accepted, the target holds its value (strings: the text itself) and the result is true; a
// refused text leaves a number at 0.
bool input_check_field(uint32_t type, void* target, const uint8_t* text, int32_t length);

// The value a target holds before anything is typed: 0, an empty string, or spaces in a
// fixed-length string.
void input_clear_target(uint32_t type, void* target);
