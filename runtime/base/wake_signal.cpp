// The wake-ups the layers share.
#include "runtime/base/wake_signal.h"

wake_signal program_wake;
wake_signal main_loop_wake;
