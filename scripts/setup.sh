# Sourced by scripts/run, scripts/test and scripts/fuzz: installs the Debian packages that are
# missing (only those), then configures and builds into build/ (the sanitizer and fuzz builds go
# to build-asan/, build-tsan/ and build-fuzz/).

# What building and running the editor, korel-levels and the sample tool need.
KOREL_RUN_PACKAGES=(
    cmake g++ make pkg-config
    freeglut3-dev libglew-dev libglu1-mesa-dev libx11-dev
    libpng-dev libpugixml-dev zlib1g-dev
    zenity x11-utils
)
# What the tests, benchmarks, fuzzing and the format check need on top.
KOREL_TEST_PACKAGES=(
    libxtst-dev xvfb xauth
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format-15
    tiled
)

korel_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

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
    cmake --build "$korel_root/$dir" -j"$(nproc)"
}
