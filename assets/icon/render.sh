#!/usr/bin/env bash
# Regenerates the application icon PNGs from the product mark:
#   assets/icon/icon-{16,24,32,48,64,256}.png  (the six sizes for the Windows .ico)
#   ui/public/icon.png                          (256 px)
# Needs rsvg-convert (Debian: librsvg2-bin). The mark is drawn on a 4-unit grid,
# so the 16/32/48/64/256 px renders land on whole pixels without hinting.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
src="$root/ui/public/norvane-mark.svg"

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "render.sh: rsvg-convert not found (install librsvg2-bin)" >&2
  exit 1
fi

for size in 16 24 32 48 64 256; do
  rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio \
    --format png --output "$here/icon-$size.png" "$src"
done
cp "$here/icon-256.png" "$root/ui/public/icon.png"

echo "render.sh: wrote assets/icon/icon-{16,24,32,48,64,256}.png and ui/public/icon.png"
