#!/usr/bin/env bash
# Builds Orvandel (VST3, our LV2 bundle, standalone app and the command-line tools),
# installs the plug-ins for the current user and renders the demo. It builds
# neither the tests nor the benchmarks (preset "plugins", in build/), so it
# installs only what the build needs; scripts/test.sh adds the rest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ORVANDEL_ROOT/scripts/install-packages.sh" "${ORVANDEL_BUILD_PACKAGES[@]}"

build="$ORVANDEL_ROOT/build"
orvandel_configure_preset plugins
cmake --build "$build" -j"$(orvandel_jobs)"

artefacts="$build/Orvandel_artefacts/Release"

# The folders Linux hosts scan for plug-ins of the user.
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Orvandel.vst3" "$HOME/.lv2/Orvandel.lv2"
cp -r "$artefacts/VST3/Orvandel.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Orvandel.lv2" "$HOME/.lv2/"
# The factory presets where VST3 hosts look for a maker's presets of a plug-in.
presets="$HOME/.vst3/presets/Kelvarro/Orvandel"
mkdir -p "$presets"
cp "$build/presets/vst3/"*.vstpreset "$presets/"
echo "Installed $HOME/.vst3/Orvandel.vst3 and $HOME/.lv2/Orvandel.lv2"
echo "Installed the factory presets into $presets"
echo "Standalone app: $artefacts/Standalone/Orvandel"

if [ -x "$build/tools/orvandel-render" ]; then
    "$build/tools/orvandel-render" --demo "$ORVANDEL_ROOT/demo"
fi
