#!/bin/sh
# Regenerates the pedal artwork, resources/skin.png and resources/lever.png,
# from the generator in resources/artwork/.
#
# Needs (Debian packages): python3, librsvg2-bin (rsvg-convert),
# netpbm (pngtopam, pnmtopng, pamtopng) and fonts-dejavu-core (the lettering).
#
#   skin.png  1254 x 1254, 8-bit RGB, no alpha, not interlaced
#   lever.png 100 x 375, 8-bit RGBA, not interlaced (three 100 x 125 frames)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
art="$here/artwork"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

python3 "$art/generate_svg.py" "$art"

# Skin: render, then drop the alpha channel (the face is opaque everywhere).
rsvg-convert --width 1254 --height 1254 --background-color '#000000' \
    "$art/skin.svg" --output "$tmp/skin-rgba.png"
pngtopam "$tmp/skin-rgba.png" | pnmtopng -compression 9 > "$tmp/skin.png"

# Lever: keep the alpha channel, the skin shows through around the bat.
rsvg-convert --width 100 --height 375 "$art/lever.svg" --output "$tmp/lever-rgba.png"
pngtopam -alphapam "$tmp/lever-rgba.png" | pamtopng > "$tmp/lever.png"

mv "$tmp/skin.png" "$here/skin.png"
mv "$tmp/lever.png" "$here/lever.png"
file "$here/skin.png" "$here/lever.png"
