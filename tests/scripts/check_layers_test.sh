#!/usr/bin/env bash
# The layers are enforced by the build itself: in a scratch copy of the sources, an include of a
# layer above (the frame's header in the screen's code) fails the ordinary build, and a call
# upward whose declaration is written by hand, which no include check sees, fails
# scripts/check-layers, as does an include that climbs out of the screen's folder to the frame's
# private state. The copy as it is passes both.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export KOREL_JOBS="${KOREL_JOBS:-4}"

# The sources alone: what git tracks or would track, else every file but the build folders.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$root" && git ls-files -co --exclude-standard -z | xargs -0 tar -cf - 2>/dev/null) |
        tar -xf - -C "$scratch"
else
    (cd "$root" && tar -cf - --exclude='./build*' --exclude=./.git .) | tar -xf - -C "$scratch"
fi
planted="$scratch/runtime/screen/clear.cpp"
cp "$planted" "$scratch/clear.cpp.orig"

failures=0
fail() {
    echo "FAILED: $1"
    failures=$((failures + 1))
}

# An upward include: the screen's code names the frame's header.
sed -i '0,/^#include "runtime\/screen\/screen.h"/s//#include "runtime\/screen\/screen.h"\n#include "runtime\/frame\/frame.h"/' \
    "$planted"
grep -q '"runtime/frame/frame.h"' "$planted" || fail "the include was not planted"
cmake -S "$scratch" -B "$scratch/build" -DKOREL_TESTS=OFF -DKOREL_BENCH=OFF >/dev/null
if cmake --build "$scratch/build" -j"$KOREL_JOBS" --target korel_screen >"$scratch/include.log" 2>&1; then
    fail "an include of the frame's header in the screen's code built"
elif ! grep -q 'runtime/frame/frame.h: No such file' "$scratch/include.log"; then
    fail "the build failed for another reason: $(grep -m1 error "$scratch/include.log")"
fi

# An upward call through a declaration written by hand.
cp "$scratch/clear.cpp.orig" "$planted"
printf '\nvoid evnt(uint32_t line, uint32_t included_line, const char* included_file);\n%s\n' \
    'void planted_upward_call() { evnt(0, 0, nullptr); }' >>"$planted"
if "$scratch/scripts/check-layers" >"$scratch/call.log" 2>&1; then
    fail "a call from the screen to the frame's evnt passed check-layers"
elif ! grep -q "undefined reference to \`evnt" "$scratch/call.log"; then
    fail "check-layers failed for another reason: $(head -3 "$scratch/call.log")"
fi

# An include that climbs out of the folder, which the ordinary build finds beside the including
# file, and a use of the frame's private state that needs no symbol of the frame.
cp "$scratch/clear.cpp.orig" "$planted"
sed -i '0,/^#include "runtime\/screen\/screen.h"/s//#include "runtime\/screen\/screen.h"\n#include "..\/frame\/frame.h"/' \
    "$planted"
printf '\nint planted_private_read() { return frame_private.max_fps; }\n' >>"$planted"
grep -q '"../frame/frame.h"' "$planted" || fail "the climbing include was not planted"
if "$scratch/scripts/check-layers" >"$scratch/climb.log" 2>&1; then
    fail "an include of ../frame/frame.h in the screen's code passed check-layers"
elif ! grep -q 'climbs out of its folder' "$scratch/climb.log"; then
    fail "check-layers failed for another reason: $(head -3 "$scratch/climb.log")"
fi

# Unplanted, both pass.
cp "$scratch/clear.cpp.orig" "$planted"
"$scratch/scripts/check-layers" >"$scratch/clean.log" 2>&1 || fail "check-layers refused the sources as they are"

if ((failures > 0)); then
    echo "0 passed, $failures failed"
    exit 1
fi
echo "4 passed, 0 failed"
