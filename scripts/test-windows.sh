#!/usr/bin/env bash
# The Windows x64 VST3: cross-builds it and the host-level test program with
# mingw-w64, checks the library's exports, imports, version resource and
# manifest, and runs the host test under Wine: headless, then the editor part
# on a virtual X display (its screenshot is kept as build-windows/editor-windows.png).
# The test compares the Windows rendering and editor picture with the Linux
# build's, which this script builds and makes first. Then it packs the
# Windows release archive (scripts/package.sh --windows) and checks it.
#
# ORVANDEL_LINUX_BUILD   the Linux build folder to use (default: build)
# ORVANDEL_BUILD_LOCK    a lock file that serialises builds in that folder (optional)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ORVANDEL_ROOT/scripts/install-packages.sh" "${ORVANDEL_PACKAGES[@]}" \
    g++-mingw-w64-x86-64 libz-mingw-w64-dev libstb-dev wine wine64 icoutils python3

jobs="$(orvandel_jobs)"
build="$ORVANDEL_ROOT/build-windows"
linux_build="${ORVANDEL_LINUX_BUILD:-$ORVANDEL_ROOT/build}"
lock=()
if [ -n "${ORVANDEL_BUILD_LOCK:-}" ]; then
    lock=(flock "$ORVANDEL_BUILD_LOCK")
fi

seconds() { echo "$(( SECONDS - $1 )) s"; }

echo "== Windows cross-build"
started=$SECONDS
orvandel_configure_preset windows
(cd "$ORVANDEL_ROOT" && nice -n 10 cmake --build --preset windows -j"$jobs")
echo "Windows build: $(seconds $started)"

bundle="$build/Orvandel_artefacts/Release/VST3/Orvandel.vst3"
module="$bundle/Contents/x86_64-win/Orvandel.vst3"
test_program="$build/tests/host/vst3_host_tests.exe"

echo "== The library: exports, imports, version resource, manifest"
python3 "$ORVANDEL_ROOT/scripts/check-windows-module.py" "$module"

echo "== The Linux build's rendering of the test phrase, picture of the editor and preset files"
orvandel_configure_with_tests "$linux_build"
"${lock[@]}" cmake --build "$linux_build" -j"$jobs" --target orvandel_reference_render orvandel-screenshot orvandel_vst3_presets
reference="$build/linux-reference-render.f32"
"$linux_build/tests/host/orvandel_reference_render" "$reference"
"$linux_build/tools/orvandel-screenshot" --out "$build/linux-editor.png" >/dev/null

echo "== Host test under Wine"
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer dialogs
rm -rf "$WINEPREFIX"
# Nothing under Wine may wait for an answer: every step has a time limit, and
# the prefix's processes end with the script.
trap 'wineserver -k 2>/dev/null || true' EXIT

started=$SECONDS
env -u DISPLAY timeout 300 nice -n 10 wine wineboot --init >/dev/null 2>&1
echo "fresh Wine prefix: $(seconds $started)"

arguments=("--vst3=$(winepath -w "$bundle")" "--reference=$(winepath -w "$reference")"
           "--presets=$(winepath -w "$linux_build/presets/vst3")")
cd "$build"

started=$SECONDS
env -u DISPLAY timeout 600 nice -n 10 wine "$test_program" "${arguments[@]}" --gtest_filter=-Vst3HostEditorWindow.*
wineserver -k 2>/dev/null || true
echo "headless host test: $(seconds $started)"

# A new wineserver, so that Wine's desktop opens on the virtual display.
started=$SECONDS
rm -f editor-windows.png
ORVANDEL_EDITOR_SCREENSHOT=editor-windows.png ORVANDEL_EDITOR_REFERENCE=linux-editor.png nice -n 10 \
    timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" \
    wine "$test_program" "${arguments[@]}" --gtest_filter=Vst3HostEditorWindow.*
wineserver -k 2>/dev/null || true
echo "editor test: $(seconds $started); screenshot: $build/editor-windows.png"

echo "== Windows release archive"
ORVANDEL_LINUX_BUILD="$linux_build" bash "$ORVANDEL_ROOT/scripts/package.sh" --windows
