# Shared settings of the build and test scripts (sourced, not run).
ORVANDEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What the build and the tests need on a fresh Debian 12 machine.
ORVANDEL_PACKAGES=(g++ cmake ninja-build pkgconf ccache juce-modules-source
                   libgtest-dev libbenchmark-dev xvfb xauth lilv-utils
                   lv2-dev liblilv-dev lv2file sordi libxtst-dev libpng-dev)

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
