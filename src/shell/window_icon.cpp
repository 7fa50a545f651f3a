/*
 * Embeds six PNG files through the assembler's .incbin and exposes each as a span between two
 * labels. NORVANE_ICON emits the bytes, NORVANE_ICON_SYMBOLS declares their labels to C++, and
 * windowIconPngs gathers the spans. A new size has to be added to all three lists.
 */
#include "shell/window_icon.h"

#ifndef NORVANE_SHELL_RESOURCES
#error "NORVANE_SHELL_RESOURCES must name the folder of the icon images"
#endif

// PE assemblers know no .previous; GCC emits top-level asm right after
// its opening .text, so going back to .text is the same there.
#if defined(_WIN32)
#define NORVANE_ICON_SECTION ".section .rdata,\"dr\"\n"
#define NORVANE_ICON_SECTION_END ".text\n"
#else
#define NORVANE_ICON_SECTION ".section .rodata\n"
#define NORVANE_ICON_SECTION_END ".previous\n"
#endif

// For size 16 the labels are norvane_icon_16 and norvane_icon_16_end. The second follows the last
// byte directly, so the distance between them is the file's length.
#define NORVANE_ICON(size)                                              \
  ".balign 16\n"                                                        \
  "norvane_icon_" #size ":\n"                                           \
  ".incbin \"" NORVANE_SHELL_RESOURCES "/norvane-" #size ".png\"\n"     \
  "norvane_icon_" #size "_end:\n"

asm(NORVANE_ICON_SECTION NORVANE_ICON(16) NORVANE_ICON(32) NORVANE_ICON(48) NORVANE_ICON(64)
        NORVANE_ICON(128) NORVANE_ICON(256) NORVANE_ICON_SECTION_END);

// C linkage keeps the names unmangled, to match the labels in the assembly.
#define NORVANE_ICON_SYMBOLS(size)                              \
  extern "C" const unsigned char norvane_icon_##size[];         \
  extern "C" const unsigned char norvane_icon_##size##_end[];

NORVANE_ICON_SYMBOLS(16)
NORVANE_ICON_SYMBOLS(32)
NORVANE_ICON_SYMBOLS(48)
NORVANE_ICON_SYMBOLS(64)
NORVANE_ICON_SYMBOLS(128)
NORVANE_ICON_SYMBOLS(256)

namespace norvane::shell {

const std::vector<std::span<const unsigned char>>& windowIconPngs() {
#define NORVANE_ICON_SPAN(size) std::span<const unsigned char>(norvane_icon_##size, norvane_icon_##size##_end)
  // Built once, on the first call; the spans refer to the embedded bytes and own nothing.
  static const std::vector<std::span<const unsigned char>> icons = {
      NORVANE_ICON_SPAN(16), NORVANE_ICON_SPAN(32),  NORVANE_ICON_SPAN(48),
      NORVANE_ICON_SPAN(64), NORVANE_ICON_SPAN(128), NORVANE_ICON_SPAN(256)};
#undef NORVANE_ICON_SPAN
  return icons;
}

}  // namespace norvane::shell
