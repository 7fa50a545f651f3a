// Hex conversion shared by every crypto backend. Keys travel through these
// functions (typed in, shown once, stored), so the digit conversions use
// arithmetic instead of tables or branches on the data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "crypto/primitives.h"

namespace norvane::crypto {
namespace {

char hexDigit(unsigned n) {
  // n in 0..15. For n > 9 the borrow makes `(9 - n) >> 8` all ones, which
  // adds the gap between '9'+1 and 'a'.
  unsigned gap = ((9u - n) >> 8) & static_cast<unsigned>('a' - '0' - 10);
  return static_cast<char>('0' + n + gap);
}

// Returns the digit's value in the low four bits, and 0x100 set when c is not
// a hex digit. Each range test is a mask built from a subtraction's borrow.
unsigned hexValue(unsigned char c) {
  unsigned v = c;
  // 0xFF when lo <= v <= hi, else 0: an out-of-range side borrows past bit 8.
  auto inRange = [v](unsigned lo, unsigned hi) {
    return ~(((v - lo) | (hi - v)) >> 8) & 0xFFu;
  };
  unsigned isDec = inRange('0', '9');
  unsigned isLower = inRange('a', 'f');
  unsigned isUpper = inRange('A', 'F');
  unsigned value = ((v - '0') & isDec) | ((v - 'a' + 10) & isLower) | ((v - 'A' + 10) & isUpper);
  unsigned valid = isDec | isLower | isUpper;  // the ranges are disjoint
  return (value & 0x0Fu) | ((~valid & 1u) << 8);
}

}  // namespace

std::string toHex(std::span<const std::uint8_t> bytes) {
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = hexDigit(bytes[i] >> 4);
    out[2 * i + 1] = hexDigit(bytes[i] & 0x0Fu);
  }
  return out;
}

bool fromHex(std::string_view hex, Bytes& out) {
  if (hex.size() % 2 != 0) return false;
  Bytes decoded(hex.size() / 2);
  unsigned bad = 0;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    unsigned hi = hexValue(static_cast<unsigned char>(hex[2 * i]));
    unsigned lo = hexValue(static_cast<unsigned char>(hex[2 * i + 1]));
    bad |= hi | lo;
    decoded[i] = static_cast<std::uint8_t>((hi << 4) | (lo & 0x0Fu));
  }
  if ((bad & 0x100u) != 0) {
    // Callers keep their previous contents on failure; the rejected text may
    // still be a near-miss of a key, so do not leave it lying in the heap.
    wipe(decoded.data(), decoded.size());
    return false;
  }
  out = std::move(decoded);
  return true;
}

}  // namespace norvane::crypto
