// The program's icon, rendered from the product mark by assets/icon/render.sh
// and compiled into the executable, so that nothing is read from disk at run
// time. The Windows build carries the same images as its icon resource
// (resources/norvane.ico).
#pragma once

#include <span>
#include <vector>

namespace norvane::shell {

// PNG images, 16 to 256 pixels square, smallest first.
const std::vector<std::span<const unsigned char>>& windowIconPngs();

}  // namespace norvane::shell
