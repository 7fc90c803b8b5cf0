#!/usr/bin/env bash
# Renders every icon of the program from the emblem (frontend/favicon.svg): the bundle icons
# (32x32.png, 128x128.png, 128x128@2x.png, icon.ico) and the PNG images of the Windows icon group
# (16, 24, 32, 48, 64 and 256 px inside icon.ico). Run it after changing the emblem, and commit
# the results. Needs rsvg-convert (librsvg2-bin) and icotool (icoutils).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
svg="$here/../../frontend/favicon.svg"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The emblem is wider than tall; centre it in a square view box so icons are not stretched.
sed -E 's/viewBox="0 0 851\.36 786\.34"/viewBox="0 -32.51 851.36 851.36"/' "$svg" >"$work/square.svg"
grep -q 'viewBox="0 -32.51' "$work/square.svg"

render() { rsvg-convert --width "$1" --height "$1" --format png "$work/square.svg" -o "$2"; }

render 32 "$here/32x32.png"
render 128 "$here/128x128.png"
render 256 "$here/128x128@2x.png"
sizes=(16 24 32 48 64 256)
for s in "${sizes[@]}"; do render "$s" "$work/$s.png"; done
# --raw keeps each image as 32-bit PNG inside the icon file.
icotool --create --output="$here/icon.ico" $(for s in "${sizes[@]}"; do echo "--raw=$work/$s.png"; done)
