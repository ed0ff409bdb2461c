#!/usr/bin/env bash
# The designer's folder as a designer meets it: scripts/run, from a copy of the checkout with HOME
# in a scratch directory (private, as homes are), builds and starts the editor in ~/korel-work on
# a private X server; a key typed there leaves its journal line. Then `rm -rf build`: the levels,
# the journal and the editor in the folder remain, and a second scripts/run rebuilds and starts the
# new editor on the same levels. A folder on another file system gets a copy of the editor, and
# one inside the checkout (or an option in its place) is refused.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
copy="$scratch/checkout"
export HOME="$scratch/home"
# The builds run beside other tests: four jobs unless told otherwise.
export KOREL_JOBS="${KOREL_JOBS:-4}"
folder="$HOME/korel-work"
editor_pid=""
xvfb_pid=""
cleanup() {
    if [ -n "$editor_pid" ]; then kill -KILL "$editor_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    for out in "$scratch"/run*.out; do
        if [ -e "$out" ]; then
            echo "--- $out" >&2
            tail -n 20 "$out" >&2
        fi
    done
    exit 1
}
# wait_until SECONDS COMMAND...: polls a state until it holds.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        if ((SECONDS >= deadline)); then
            return 1
        fi
        sleep 0.1
    done
}

# The checkout as git sees it (with the work not yet committed), without builds.
mkdir -p "$copy" "$HOME"
chmod 700 "$HOME"
(cd "$root" && git ls-files -z -co --exclude-standard | xargs -0 cp --parents -t "$copy")

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb_pid=$!
wait_until 20 test -s "$scratch/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$scratch/display")"

# start_editor OUT [FOLDER]: scripts/run [FOLDER] in the background; returns once it has become
# the editor of the folder and its window is up.
start_editor() {
    local out="$1"
    shift
    local where="${1:-$folder}"
    "$copy/scripts/run" "$@" >"$scratch/$out" 2>&1 &
    editor_pid=$!
    # The process runs scripts/run until it execs the editor, and the editor then stays what it
    # runs: the editor is judged once it is running, since the exec may fall between two looks.
    local deadline=$((SECONDS + 600)) running=""
    until [ "${running##*/}" = korel-editor ]; do
        if ! kill -0 "$editor_pid" 2>/dev/null || ((SECONDS >= deadline)); then
            editor_pid=""
            fail "scripts/run did not start the editor of $where"
        fi
        sleep 0.1
        running="$(readlink "/proc/$editor_pid/exe" 2>/dev/null || true)"
    done
    [ "/proc/$editor_pid/exe" -ef "$where/korel-editor" ] ||
        fail "scripts/run started $running, not the editor of $where"
    wait_until 30 xdotool search --onlyvisible --name '.+' >/dev/null || fail "no editor window"
}
stop_editor() {
    kill -TERM "$editor_pid"
    wait "$editor_pid" || true
    editor_pid=""
}
edited() { grep -q '^level 1, column 2, row 2: .* -> A$' "$folder/Korel.lev.unsaved" 2>/dev/null; }

# First run: the samples written, the folder named, one edit journalled.
start_editor run1.out
grep -qx "korel-editor: your levels are in $folder .*" "$scratch/run1.out" ||
    fail "scripts/run did not name the folder"
grep -qx "wrote $folder/Korel.lev" "$scratch/run1.out" || fail "no sample levels written"
[ "$folder/korel-editor" -ef "$copy/build/korel-editor" ] ||
    fail "the folder's editor is not a link to the build's"
window="$(xdotool search --onlyvisible --name '.+' | head -n 1)"
xdotool windowfocus --sync "$window" key 7 Return
# The key waits in the keyboard buffer until the level is up; typed again until it is taken.
for _ in $(seq 50); do
    xdotool key a
    if wait_until 1 edited; then break; fi
done
edited || fail "the edit left no journal line"
stop_editor
cp "$folder/Korel.lev" "$scratch/levels-before"
cp "$folder/Korel.lev.unsaved" "$scratch/journal-before"
old_editor_inode="$(stat -c %i "$folder/korel-editor")"

rm -rf "$copy/build"
for f in Korel.lev Korel.c04 Korel.e16 Korel.lev.unsaved; do
    [ -f "$folder/$f" ] || fail "$f went with the build"
done
[ -x "$folder/korel-editor" ] || fail "the editor went with the build"

# Second run after the rebuild: the new editor, the same levels and journal, nothing written.
start_editor run2.out
[ "$folder/korel-editor" -ef "$copy/build/korel-editor" ] ||
    fail "the folder's editor is not the rebuilt one"
[ "$(stat -c %i "$folder/korel-editor")" != "$old_editor_inode" ] ||
    fail "the old editor was kept"
cmp -s "$folder/Korel.lev" "$scratch/levels-before" || fail "the levels changed"
cmp -s "$folder/Korel.lev.unsaved" "$scratch/journal-before" || fail "the journal changed"
if grep -q '^wrote ' "$scratch/run2.out"; then fail "samples written over the designer's files"; fi
stop_editor

# A folder given on another file system: a copy of the current editor, replaced when outdated.
other="$(mktemp -d /dev/shm/korel-folder-test.XXXXXX)"
trap 'rm -rf "$other"; cleanup' EXIT
if [ "$(stat -c %d "$other")" != "$(stat -c %d "$copy/build/korel-editor")" ]; then
    printf 'old' >"$other/korel-editor"
    chmod 755 "$other/korel-editor"
    touch -d '2000-01-01' "$other/korel-editor"
    start_editor run3.out "$other"
    cmp -s "$other/korel-editor" "$copy/build/korel-editor" ||
        fail "the other folder's editor is not a copy of the build's"
    stop_editor
fi

# Refused before anything is built or made: a folder inside the checkout, and an option in place
# of the folder.
for refused in "$copy/build/levels:inside the checkout" "--levels:usage: scripts/run"; do
    status=0
    (cd "$scratch" && "$copy/scripts/run" "${refused%%:*}") >"$scratch/run4.out" 2>&1 || status=$?
    [ "$status" = 2 ] && grep -q "${refused#*:}" "$scratch/run4.out" ||
        fail "scripts/run ${refused%%:*} was not refused (status $status)"
    [ ! -e "$copy/build/levels" ] && [ ! -e "$scratch/--levels" ] ||
        fail "scripts/run ${refused%%:*} made a folder"
done
echo "designer's folder: all passed"
