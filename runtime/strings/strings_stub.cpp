/*
 * Defines strings_init with an empty body, so calling it does nothing.
 */
#include "runtime/strings/strings.h"

void strings_init() {}
