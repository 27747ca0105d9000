#!/usr/bin/env bash
# Builds and runs every test: the release build, then the same tests built
# with AddressSanitizer and UndefinedBehaviorSanitizer, a ThreadSanitizer build
# of the concurrency test, and the Windows cross-build under Wine. Any failure
# or sanitizer finding fails the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ORVANDEL_ROOT/scripts/install-packages.sh" "${ORVANDEL_PACKAGES[@]}"

jobs="$(orvandel_jobs)"

echo "== Release build and tests"
build="$ORVANDEL_ROOT/build"
mkdir -p "$build"
orvandel_configure "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
# Optimised lightly and without the framework's debug assertions: several
# tests feed the state restore hostile data on purpose, on which the
# framework's XML and value-tree code asserts in debug builds.
asan="$ORVANDEL_ROOT/build-asan"
mkdir -p "$asan"
orvandel_configure "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
    -DORVANDEL_SANITIZERS=address,undefined -DORVANDEL_BUILD_BENCHMARKS=OFF
cmake --build "$asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$asan" --output-on-failure -j"$jobs" -LE no-sanitizer

echo "== ThreadSanitizer build and the concurrency test"
# Only the concurrency test is built: the plug-in's shared code (and with it
# the framework) is compiled once more, with thread checking. Any race found
# ends the run with a failure.
tsan="$ORVANDEL_ROOT/build-tsan"
mkdir -p "$tsan"
orvandel_configure "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANDEL_SANITIZERS=thread -DORVANDEL_BUILD_BENCHMARKS=OFF
cmake --build "$tsan" -j"$jobs" --target robustness_thread_tests
# Without address-space randomisation: the sanitizer needs its fixed memory
# layout, which the newer kernels' wider randomisation can break.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    setarch "$(uname -m)" -R "$tsan/tests/robustness_thread_tests"

echo "== Windows x64 VST3: cross-build, checks of the library, host test under Wine"
bash "$ORVANDEL_ROOT/scripts/test-windows.sh"

echo "All test stages passed."
