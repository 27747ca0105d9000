#!/usr/bin/env bash
# Builds the release packages into packages/ and checks them:
#
#   orvandel_<version>_amd64.deb            the Debian package: VST3 in /usr/lib/vst3, the LV2
#                                           bundle in /usr/lib/lv2, the factory presets in
#                                           /usr/share/vst3/presets, the app and orvandel-render in
#                                           /usr/bin, menu entry, icon, README and licence
#   orvandel-<version>-linux-x86_64.tar.gz  the same files for other distributions, with an
#                                           install note
#   orvandel-<version>-windows-x64.zip      the Windows VST3, its presets, README, licence and
#                                           install note, when the Windows cross-build
#                                           (scripts/test-windows.sh, build-windows/) is there
#
# The version is the plug-in's, set at the top of CMakeLists.txt.
#
#   --windows   only the Windows archive (scripts/test-windows.sh runs this)
#
# ORVANDEL_LINUX_BUILD   the Linux release build folder to use (default: build)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

windows_only=false
case "${1:-}" in
    "") ;;
    --windows) windows_only=true ;;
    *) echo "usage: $0 [--windows]" >&2; exit 2 ;;
esac

# The packages' checks run host tests (whose configure needs the tests'
# libraries), lilv's tools, a virtual display and python3; dpkg-dev for
# dpkg-shlibdeps, lintian for the packages' check.
$windows_only || bash "$ORVANDEL_ROOT/scripts/install-packages.sh" "${ORVANDEL_PACKAGES[@]}" dpkg-dev lintian

version="$(sed -n 's/^set(ORVANDEL_VERSION *"\([^"]*\)")$/\1/p' "$ORVANDEL_ROOT/CMakeLists.txt")"
[ -n "$version" ] || { echo "package.sh: no ORVANDEL_VERSION in CMakeLists.txt" >&2; exit 1; }
build="${ORVANDEL_LINUX_BUILD:-$ORVANDEL_ROOT/build}"
out="$ORVANDEL_ROOT/packages"
presets_json="$ORVANDEL_ROOT/resources/presets/factory-presets.json"
windows_bundle="$ORVANDEL_ROOT/build-windows/Orvandel_artefacts/Release/VST3/Orvandel.vst3"
# Archives dated by the last commit, so that a rebuild of the same sources
# gives the same files.
SOURCE_DATE_EPOCH="$(git -C "$ORVANDEL_ROOT" log -1 --format=%ct 2>/dev/null || date +%s)"
export SOURCE_DATE_EPOCH
mkdir -p "$out"

orvandel_configure_with_tests "$build"
# What goes into the packages, and the host tests that check them.
targets=(orvandel_vst3_presets)
$windows_only || targets+=(Orvandel_VST3 Orvandel_LV2 Orvandel_Standalone orvandel-render
                           vst3_host_tests lv2_framework_host_tests)
cmake --build "$build" -j"$(orvandel_jobs)" --target "${targets[@]}"

windows_zip() {
    echo "== Windows archive"
    local zip
    zip="$(python3 "$ORVANDEL_ROOT/scripts/make-windows-zip.py" --bundle "$windows_bundle" \
               --presets "$build/presets/vst3" --version "$version" --out "$out")"
    python3 "$ORVANDEL_ROOT/tests/package/check-windows-zip.py" "$zip" --version "$version" \
        --presets "$build/presets/vst3" --presets-json "$presets_json" --bundle "$windows_bundle"
}

if $windows_only; then
    windows_zip
    exit 0
fi

echo "== Linux packages of Orvandel $version"
artefacts="$build/Orvandel_artefacts/Release"
stage="$build/package-stage"
root="$stage/debian/orvandel"   # where dpkg-shlibdeps expects the package's files
usr="$root/usr"
doc="$usr/share/doc/orvandel"
rm -rf "$stage"
umask 022
install -d "$usr/bin" "$usr/lib/vst3" "$usr/lib/lv2" "$usr/share/vst3/presets/Kelvarro/Orvandel" \
           "$usr/share/applications" "$usr/share/icons/hicolor/scalable/apps" "$usr/share/man/man1" \
           "$doc" "$root/DEBIAN"

cp -r "$artefacts/VST3/Orvandel.vst3" "$usr/lib/vst3/"
cp -r "$artefacts/LV2/Orvandel.lv2" "$usr/lib/lv2/"
install -m 644 "$build/presets/vst3/"*.vstpreset "$usr/share/vst3/presets/Kelvarro/Orvandel/"
install -m 755 "$artefacts/Standalone/Orvandel" "$usr/bin/orvandel"
install -m 755 "$build/tools/orvandel-render" "$usr/bin/orvandel-render"
install -m 644 "$ORVANDEL_ROOT/packaging/linux/orvandel.desktop" "$usr/share/applications/"
install -m 644 "$ORVANDEL_ROOT/packaging/linux/orvandel.svg" "$usr/share/icons/hicolor/scalable/apps/"
install -m 644 "$ORVANDEL_ROOT/README.md" "$ORVANDEL_ROOT/LICENSE" "$ORVANDEL_ROOT/packaging/linux/copyright" "$doc/"
for page in orvandel orvandel-render; do
    sed "s/@VERSION@/$version/" "$ORVANDEL_ROOT/packaging/linux/$page.1" | gzip -9n > "$usr/share/man/man1/$page.1.gz"
done

maintainer="Kelvarro <packages@kelvarro.invalid>"
{
    echo "orvandel ($version) unstable; urgency=medium"
    echo
    echo "  * Release $version: the VST3 and LV2 plug-ins, the standalone app and"
    echo "    orvandel-render."
    echo
    echo " -- $maintainer  $(date -R -u -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n > "$doc/changelog.gz"

# Shared objects are loaded, not run; nothing but the programs is executable.
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -exec chmod 644 {} +
chmod 755 "$usr/bin/orvandel" "$usr/bin/orvandel-render"
mapfile -t elf_files < <(find "$usr" -type f -exec sh -c 'head -c 4 "$1" | grep -q "ELF"' _ {} \; -print | sort)
strip --strip-unneeded --remove-section=.comment --remove-section=.note "${elf_files[@]}"

# The Debian runtime libraries the programs and plug-ins link, and nothing more.
printf 'Source: orvandel\n\nPackage: orvandel\nArchitecture: amd64\n' > "$stage/debian/control"
depends="$(cd "$stage" && dpkg-shlibdeps -O "${elf_files[@]/#/-e}" 2>"$stage/shlibdeps.log" | sed -n 's/^shlibs:Depends=//p')" \
    || { cat "$stage/shlibdeps.log" >&2; exit 1; }
[ -n "$depends" ] || { cat "$stage/shlibdeps.log" >&2; echo "package.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

cat > "$root/DEBIAN/control" <<EOF
Package: orvandel
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $(du -sk "$usr" | cut -f1)
Depends: $depends
Section: sound
Priority: optional
Description: harmonic sustainer stomp box (VST3 and LV2 plug-ins, app)
 Orvandel follows the pitch of the note you play and keeps four resonators
 per channel ringing at its first four harmonics, weighted by the activities
 of a radioactive decay chain that restarts with every note. Five knobs, a
 three-position lever and a foot switch, drawn on a pedal.
 .
 This package holds the VST3 plug-in, the LV2 plug-ins (stereo and mono)
 with their X11 UI, the factory presets for VST3 hosts, the standalone app
 and orvandel-render, which runs the pedal over audio files.
EOF
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb="$out/orvandel_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" > /dev/null
echo "$deb"

# The same files for other distributions: the tree under /usr, to unpack
# under a prefix such as /usr/local, with the install note.
name="orvandel-$version-linux-x86_64"
tree="$stage/$name"
mkdir -p "$tree"
cp -a "$usr/." "$tree/"
install -m 644 "$ORVANDEL_ROOT/README.md" "$tree/README.md"
install -m 644 "$ORVANDEL_ROOT/LICENSE" "$tree/LICENSE"
sed -e "s/@VERSION@/$version/" -e "s/@DEPENDS@/$depends/" "$ORVANDEL_ROOT/packaging/linux/INSTALL.txt" > "$tree/INSTALL.txt"
tarball="$out/$name.tar.gz"
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" -cf - "$name" \
    | gzip -9n > "$tarball"
echo "$tarball"

echo "== Checks of the Linux packages"
bash "$ORVANDEL_ROOT/tests/package/check-linux-packages.sh" "$deb" "$tarball" "$build"

if [ -f "$windows_bundle/Contents/x86_64-win/Orvandel.vst3" ]; then
    windows_zip
else
    echo "No Windows build in build-windows/: scripts/test-windows.sh makes it and the Windows archive."
fi
