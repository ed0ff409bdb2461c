# Sourced by scripts/run, scripts/test and scripts/fuzz: installs the Debian packages that are
# missing (only those), then configures and builds into build/ (the sanitizer and fuzz builds go
# to build-asan/, build-tsan/ and build-fuzz/).

# What building and running the editor, korel-levels and the sample tool need.
KOREL_RUN_PACKAGES=(
    cmake g++ make pkg-config
    freeglut3-dev libx11-dev
    libpng-dev libpugixml-dev zlib1g-dev nlohmann-json3-dev
    zenity x11-utils
)
# What the tests, benchmarks, fuzzing and the format check need on top.
KOREL_TEST_PACKAGES=(
    libxtst-dev xvfb xauth openbox xdotool
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format-15
    tiled
    imagemagick gimp groff-base man-db
    strace
)

# What the browser build needs (scripts/web), and its tests on top (a headless browser; the
# test driver comes from npm, which scripts/web --for-tests installs where node came without it).
KOREL_WEB_PACKAGES=(emscripten cmake make g++ python3 nodejs)
KOREL_WEB_TEST_PACKAGES=(chromium)

korel_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# How many jobs the builds, the test runs and the fuzzing run at once: KOREL_JOBS, else every core.
korel_jobs="${KOREL_JOBS:-$(nproc 2>/dev/null || echo 1)}"
if ! [[ "$korel_jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "KOREL_JOBS must be a whole number of jobs, 1 or more (it is '$korel_jobs')" >&2
    exit 2
fi

# korel_install_packages PACKAGE...: installs those that are missing, with sudo when not root.
korel_install_packages() {
    local missing=() p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if ((${#missing[@]} == 0)); then
        return 0
    fi
    local sudo=()
    if [ "$(id -u)" != 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "missing Debian packages: ${missing[*]}; install them as root with:" \
                "apt-get install ${missing[*]}" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# korel_build DIR [cmake options...]
korel_build() {
    local dir="$1"
    shift
    cmake -S "$korel_root" -B "$korel_root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$korel_root/$dir" -j"$korel_jobs"
}

# The C++ sources of the project, one a line, relative to the root: every *.cpp and *.h that git
# tracks or would track (a new file not ignored), without the generated tables; outside a git
# checkout, those below the root but for the build directories. scripts/format formats these
# files and scripts/test checks them.
korel_cpp_sources() {
    local f
    if ! git -C "$korel_root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$korel_root" && find . \( -path './build*' -o -path ./out -o -path ./.git \) -prune -o \
            -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' |
            grep -v '_generated\.' | sort)
        return
    fi
    git -C "$korel_root" ls-files -co --exclude-standard -- '*.cpp' '*.h' | grep -v '_generated\.' |
        while IFS= read -r f; do
            if [ -f "$korel_root/$f" ]; then
                printf '%s\n' "$f"
            fi
        done
}

# The formatter of the project: clang-format 15 (the set-up installs it) with the root's
# .clang-format.
korel_clang_format=clang-format-15

# korel_check_format: fails, naming the files, when a C++ source differs from what the formatter
# writes.
korel_check_format() {
    local files=() out status=0
    mapfile -t files < <(korel_cpp_sources)
    if ((${#files[@]} == 0)); then
        echo "format check: no C++ sources found below $korel_root" >&2
        return 1
    fi
    out="$(cd "$korel_root" && "$korel_clang_format" --dry-run -Werror "${files[@]}" 2>&1)" ||
        status=$?
    if ((status == 0)); then
        echo "format check: ${#files[@]} C++ sources formatted"
        return 0
    fi
    local differ
    differ="$(printf '%s\n' "$out" | grep ': error: code should be clang-formatted' | cut -d: -f1 |
        sort -u)"
    if [ -z "$differ" ]; then
        printf '%s\n' "$out" >&2
    else
        echo "format check: these files differ from $korel_clang_format's formatting" \
            "(scripts/format mends them):" >&2
        printf '  %s\n' $differ >&2
    fi
    return 1
}
