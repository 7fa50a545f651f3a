#!/usr/bin/env bash
# Renders the program's icon from the product mark (ui/public/norvane-mark.svg):
#   src/shell/resources/norvane-{16,32,48,64,128,256}.png  the Linux window icon,
#       compiled into the program (src/shell/window_icon.cpp)
#   src/shell/resources/norvane.ico  the same six images, the Windows icon
#       resource (assembled by src/shell/resources/make_icon.py)
#   ui/public/icon.png  (256 px)
# The outputs are committed, so builds need neither tool. Needs rsvg-convert
# (Debian: librsvg2-bin) and python3. The mark is drawn on a 4-unit grid, so
# the 16/32/48/64/128/256 px renders land on whole pixels without hinting.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
src="$root/ui/public/norvane-mark.svg"
out="$root/src/shell/resources"

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "render.sh: rsvg-convert not found (install librsvg2-bin)" >&2
  exit 1
fi

for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio \
    --format png --output "$out/norvane-$size.png" "$src"
done
cp "$out/norvane-256.png" "$root/ui/public/icon.png"
python3 "$out/make_icon.py"

echo "render.sh: wrote src/shell/resources/norvane-{16,32,48,64,128,256}.png, norvane.ico and ui/public/icon.png"
