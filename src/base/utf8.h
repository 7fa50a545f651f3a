// UTF-8 well-formedness, for readers that check stored text byte by byte.
#pragma once

#include <cstddef>
#include <string_view>

namespace norvane {

// The length (2 to 4) of the well-formed multi-byte UTF-8 sequence that
// starts at text[at], or 0 when none does (Unicode's table 3-7: no overlong
// forms, no surrogates, nothing past U+10FFFF; ASCII is not counted here).
inline std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto b = [&](std::size_t k) -> unsigned {
    return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
  };
  const unsigned c = b(0);
  std::size_t n = 0;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c == 0xE0) n = 3, lo = 0xA0;
  else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) n = 3;
  else if (c == 0xED) n = 3, hi = 0x9F;
  else if (c == 0xF0) n = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) n = 4;
  else if (c == 0xF4) n = 4, hi = 0x8F;
  else return 0;
  if (b(1) < lo || b(1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (b(k) < 0x80 || b(k) > 0xBF) return 0;
  return n;
}

}  // namespace norvane
