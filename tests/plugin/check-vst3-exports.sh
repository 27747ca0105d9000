#!/bin/sh
# The entry points a Linux VST3 host looks up in the module of the bundle.
#
# Usage: check-vst3-exports.sh <path to Orvandel.vst3>
set -eu

bundle=$1
module="$bundle/Contents/x86_64-linux/$(basename "$bundle" .vst3).so"
[ -f "$module" ] || { echo "FAIL: no module at $module" >&2; exit 1; }

exports=$(nm -D --defined-only "$module")

for symbol in GetPluginFactory ModuleEntry ModuleExit; do
    echo "$exports" | grep -q "[[:space:]]T $symbol$" || { echo "FAIL: $symbol is not exported" >&2; exit 1; }
done

echo "OK: GetPluginFactory, ModuleEntry, ModuleExit"
