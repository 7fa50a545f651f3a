#include "base/text.h"

#include <vector>

namespace norvane {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the character at s[i]; len receives its byte length (1 for an
// invalid byte, whose value is kInvalid).
char32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b0 < 0x80) return b0;
  std::size_t n;
  char32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) { n = 2; cp = b0 & 0x1F; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { n = 3; cp = b0 & 0x0F; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { n = 4; cp = b0 & 0x07; }
  else return kInvalid;
  if (i + n > s.size()) return kInvalid;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return kInvalid;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return kInvalid;
  len = n;
  return cp;
}

bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

char32_t fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x178) return 0xFF;
  if (c == 0x17F) return 's';
  if (c >= 0x100 && c <= 0x17E && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149) {
    // Latin Extended-A pairs upper and lower case side by side; the pairs
    // start on even code points except in 0x139-0x148 and 0x179-0x17E.
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    const bool upper = oddUpper ? (c % 2 == 1) : (c % 2 == 0);
    return upper ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c == 0x3C2) return 0x3C3;  // final sigma
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c == 0x212A) return 'k';   // Kelvin sign
  if (c == 0x212B) return 0xE5;  // Angstrom sign
  return c;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Marks a search leaves out: they change how a word is written, not which
// word it is, and shop staff type them or not at random.
bool isIgnoredMark(char32_t c) {
  return (c >= 0x300 && c <= 0x36F) || c == 0x640 || (c >= 0x64B && c <= 0x65F) || c == 0x670;
}

// The base letter of U+00C0-U+017F, one per code point: 0 keeps the
// character, '+' stands for a two-letter base (written by the caller).
constexpr char kLatin1Base[] =
    "aaaaaa+ceeeeiiiidnooooo\0ouuuuy\0+"
    "aaaaaa+ceeeeiiiidnooooo\0ouuuuy\0y";
constexpr char kExtendedABase[] =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii++jjkkkllllllllll"
    "nnnnnnnnnoooooo++rrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
static_assert(sizeof kLatin1Base == 0x40 + 1 && sizeof kExtendedABase == 0x80 + 1);

// Arabic letters typed either way for the same name: alef with hamza or
// madda as bare alef, alef maqsura as ya, ta marbuta as ha.
char32_t arabicBase(char32_t c) {
  switch (c) {
    case 0x622: case 0x623: case 0x625: case 0x671: return 0x627;
    case 0x649: return 0x64A;
    case 0x629: return 0x647;
    default: return c;
  }
}

}  // namespace

std::string trimSpace(std::string_view s) {
  std::size_t begin = 0, end = 0, i = 0;
  bool seen = false;
  while (i < s.size()) {
    std::size_t len;
    const char32_t c = decode(s, i, len);
    if (!isSpace(c)) {
      if (!seen) begin = i;
      seen = true;
      end = i + len;
    }
    i += len;
  }
  return seen ? std::string(s.substr(begin, end - begin)) : std::string();
}

std::string collapseSpaces(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  bool pendingSpace = false;
  while (i < s.size()) {
    std::size_t len;
    const char32_t c = decode(s, i, len);
    if (isSpace(c)) {
      pendingSpace = !out.empty();
    } else {
      if (pendingSpace) out += ' ';
      pendingSpace = false;
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::string cutUtf8(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return std::string(s);
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len;
    decode(s, i, len);
    if (i + len > maxBytes) break;
    i += len;
  }
  return std::string(s.substr(0, i));
}

bool equalFold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    std::size_t la, lb;
    const char32_t ca = decode(a, i, la), cb = decode(b, j, lb);
    if (ca == kInvalid || cb == kInvalid) {
      if (la != lb || a.substr(i, la) != b.substr(j, lb)) return false;
    } else if (fold(ca) != fold(cb)) {
      return false;
    }
    i += la;
    j += lb;
  }
  return i == a.size() && j == b.size();
}

std::string lowerText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len;
    const char32_t c = decode(s, i, len);
    const char32_t f = c == kInvalid ? c : fold(c);
    if (f == c || f == kInvalid) {
      out.append(s.substr(i, len));
    } else {
      append(out, f);
    }
    i += len;
  }
  return out;
}

std::string foldSearch(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len;
    const char32_t c = decode(s, i, len);
    if (c == kInvalid) {
      out.append(s.substr(i, len));
    } else if (!isIgnoredMark(c)) {
      const char32_t f = fold(c);
      const char base = f >= 0xC0 && f < 0x100    ? kLatin1Base[f - 0xC0]
                        : f >= 0x100 && f < 0x180 ? kExtendedABase[f - 0x100]
                                                  : 0;
      if (base == '+') {
        // æ, ß, ĳ, œ (and their capitals, when fold leaves them).
        out += f == 0xC6 || f == 0xE6 ? "ae" : f == 0xDF ? "ss" : f == 0x132 || f == 0x133 ? "ij" : "oe";
      } else if (base) {
        out += base;
      } else {
        append(out, arabicBase(f));
      }
    }
    i += len;
  }
  return out;
}

std::string normalizePhone(std::string_view text) {
  std::string d;
  for (char c : text)
    if (c >= '0' && c <= '9') d += c;
  if (d.size() >= 5 && d.compare(0, 5, "00213") == 0) return "0" + d.substr(5);
  if (d.size() == 12 && d.compare(0, 3, "213") == 0) return "0" + d.substr(3);
  return d;
}

}  // namespace norvane
