# Shared settings of the build and test scripts (sourced, not run).
ORVANDEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What the build of the plug-ins, the app and the tools needs on a fresh
# Debian 12 machine (scripts/build.sh): the compiler and build tools, the
# framework (whose package brings the X11, ALSA, FreeType, image and codec
# headers it compiles against) and the LV2 headers. libpng-dev: the plug-ins
# link libpng themselves.
ORVANDEL_BUILD_PACKAGES=(g++ cmake ninja-build pkgconf ccache juce-modules-source
                         lv2-dev libpng-dev)

# What the tests and benchmarks add: the libraries they link, the hosts and
# tools they run (a virtual display, lilv's tools, fluidsynth with a sound
# font for the sampled instruments, Turtle checks), python3 for the test
# scripts and the artwork generator the artwork geometry test runs, and
# Ardour for the host test run headless (tests labelled "ardour").
ORVANDEL_TEST_PACKAGES=(libgtest-dev libbenchmark-dev liblilv-dev libxtst-dev
                        xvfb xauth lilv-utils lv2file sordi
                        fluidsynth fluid-soundfont-gm python3 ardour)

# Everything: what the test scripts install.
ORVANDEL_PACKAGES=("${ORVANDEL_BUILD_PACKAGES[@]}" "${ORVANDEL_TEST_PACKAGES[@]}")

# ccache hits across clones at different paths only with these two.
export CCACHE_BASEDIR="$ORVANDEL_ROOT"
export CCACHE_NOHASHDIR=1

orvandel_jobs() { nproc 2>/dev/null || echo 2; }

# orvandel_configure DIR [cmake arguments...]
orvandel_configure() {
    local dir="$1"; shift
    mkdir -p "$dir"
    cmake -S "$ORVANDEL_ROOT" -B "$dir" -G Ninja "$@" > "$dir/configure.log" 2>&1 \
        || { cat "$dir/configure.log"; return 1; }
}

# orvandel_configure_preset PRESET: configures the preset's build folder from
# CMakePresets.json (release and plugins: build, asan: build-asan, tsan:
# build-tsan, windows: build-windows).
orvandel_configure_preset() {
    local preset="$1" dir
    case "$preset" in
        release|plugins) dir="$ORVANDEL_ROOT/build" ;;
        *)               dir="$ORVANDEL_ROOT/build-$preset" ;;
    esac
    mkdir -p "$dir"
    (cd "$ORVANDEL_ROOT" && cmake --preset "$preset") > "$dir/configure.log" 2>&1 \
        || { cat "$dir/configure.log"; return 1; }
}

# orvandel_configure_with_tests DIR: makes sure the Linux release build in DIR
# builds the tests' targets too. DIR is configured when it has no build yet or
# was configured without the tests (scripts/build.sh leaves build/ so); the
# folder build/ with the release preset, any other one directly.
orvandel_configure_with_tests() {
    local dir="$1"
    if [ -f "$dir/build.ninja" ] && ! grep -q '^ORVANDEL_BUILD_TESTS:BOOL=OFF$' "$dir/CMakeCache.txt"; then
        return 0
    fi
    if [ "$dir" = "$ORVANDEL_ROOT/build" ]; then
        orvandel_configure_preset release
    else
        orvandel_configure "$dir" -DCMAKE_BUILD_TYPE=Release -DORVANDEL_BUILD_TESTS=ON
    fi
}
