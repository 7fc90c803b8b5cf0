#!/usr/bin/env bash
# Compiles velmora.rc with Debian's mingw-w64 windres (host C preprocessor, no Windows SDK) and
# checks what landed in the object: the six 32-bit images of icon group 32512, the version
# strings, the neutral Unicode translation and the Common-Controls manifest.
set -euo pipefail
cd "$(dirname "$0")"
windres=${WINDRES:-x86_64-w64-mingw32-windres}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$windres" --preprocessor=cpp --input-format=rc --output-format=coff -i velmora.rc -o "$out/velmora.res.o"
"$windres" --input-format=coff --output-format=rc -i "$out/velmora.res.o" -o "$out/back.rc"

fail() { echo "check-resources: $*" >&2; exit 1; }
grep -q '^32512 14 /\* RT_GROUP_ICON \*/' "$out/back.rc" || fail "icon group 32512 missing"
grep -q 'Has 6 elements' "$out/back.rc" || fail "icon group does not hold six images"
for size in '\\020\\020' '\\030\\030' '\\040\\040' '\\060\\060' '\\100\\100' '\\000\\000'; do
  grep -Eq "\"${size}\\\\000\\\\000\", 1, 32," "$out/back.rc" || fail "icon image $size missing or not 32-bit"
done
for value in '"CompanyName", "ostrel"' '"FileDescription", "Velmora"' '"FileVersion", "0.1.0"' \
             '"ProductName", "Velmora"' '"ProductVersion", "0.1.0"' 'FILEVERSION 0, 1, 0, 0' \
             'PRODUCTVERSION 0, 1, 0, 0' 'VALUE "Translation", 0x0, 1200' 'BLOCK "000004b0"'; do
  grep -qF "$value" "$out/back.rc" || fail "version block lacks $value"
done
# Each of the six images of the icon file is stored as PNG (signature 0x89 "PNG").
[ "$(LC_ALL=C grep -ao $'\x89PNG' ../icons/icon.ico | wc -l)" -eq 6 ] || fail "icon images are not PNG"
grep -q 'Microsoft.Windows.Common-Controls' "$out/back.rc" || fail "manifest missing"
echo "check-resources: ok"
