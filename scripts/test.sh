#!/usr/bin/env bash
# Builds and runs every test: the release build, then the same tests built
# with AddressSanitizer and UndefinedBehaviorSanitizer (with the framework's
# assertions on). Any failure or sanitizer finding fails the run.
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
asan="$ORVANDEL_ROOT/build-asan"
mkdir -p "$asan"
orvandel_configure "$asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DORVANDEL_SANITIZERS=address,undefined -DORVANDEL_BUILD_BENCHMARKS=OFF
cmake --build "$asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$asan" --output-on-failure -j"$jobs" -LE no-sanitizer
