# Sourced by scripts/run, scripts/test and scripts/fuzz: installs the Debian packages the build
# and the tests need (only what is missing), then configures and builds into build/ (the
# sanitizer and fuzz builds go to build-asan/, build-tsan/ and build-fuzz/).

KOREL_PACKAGES=(
    cmake g++ make pkg-config
    freeglut3-dev libglew-dev libglu1-mesa-dev libx11-dev libxtst-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    zenity x11-utils xvfb xauth
    libpng-dev libpugixml-dev zlib1g-dev tiled
    clang libclang-rt-14-dev
)

korel_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

korel_install_packages() {
    local missing=() p
    for p in "${KOREL_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if ((${#missing[@]} == 0)); then
        return 0
    fi
    local sudo=()
    if [ "$(id -u)" != 0 ]; then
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
