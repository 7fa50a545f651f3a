// A cursor over one compact stored record's text, for readers that walk it
// member by member instead of building a document (json/row_walk.h). Two
// sets of rules, fixed at compile time, tell which texts it takes; where
// they differ, the code says so in one place.
//
// Each call either consumes what it reads and answers true, or answers
// false (the position is then unspecified; the walk gives up). Plain
// value over a string_view the caller keeps alive; no allocation but the
// strings it is asked to fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace norvane::json {

enum class RowMode {
  // Exactly what json::dump writes: only its escapes (short forms, else
  // \u00xx in lower case for controls, and \u003c, \u003e, \u0026 for the
  // three markup characters, which are never raw), no "-0". A string is
  // handed out raw, as it stands between its quotes.
  kAsWritten,
  // What the document reader takes to the same value: any JSON escape but
  // a surrogate (those are left to that reader). A string is handed out
  // decoded.
  kAsRead,
};

template <RowMode M>
class RowCursor {
  static constexpr bool kAsWritten = M == RowMode::kAsWritten;

 public:
  explicit RowCursor(std::string_view t) : t_(t) {}

  bool atEnd() const { return i_ == t_.size(); }
  std::size_t position() const { return i_; }

  bool lit(std::string_view s) {
    if (t_.size() - i_ < s.size() || t_.compare(i_, s.size(), s) != 0) return false;
    i_ += s.size();
    return true;
  }

  // A string into out (or only checked, when out is null): no raw control
  // characters, well-formed UTF-8 (a text SQLite hands back that is not
  // would fail the document reader too).
  bool str(std::string* out) {
    if (!lit("\"")) return false;
    if (out) out->clear();
    std::size_t run = i_;  // start of the bytes not yet copied
    while (i_ < t_.size()) {
      const auto c = static_cast<unsigned char>(t_[i_]);
      if (c == '"') {
        if (out) out->append(t_.data() + run, i_ - run);
        ++i_;
        return true;
      }
      if (c == '\\') {
        if constexpr (kAsWritten) {
          if (!escape(nullptr)) return false;  // kept raw: run stays at the opening quote
        } else {
          if (out) out->append(t_.data() + run, i_ - run);
          if (!escape(out)) return false;
          run = i_;
        }
      } else if (c < 0x20 || (kAsWritten && (c == '<' || c == '>' || c == '&'))) {
        return false;
      } else if (c < 0x80) {
        ++i_;
      } else if (!utf8()) {
        return false;
      }
    }
    return false;
  }

  // -?(0|[1-9][0-9]*), at most 18 digits: always a whole int64. A fraction
  // or exponent makes it a number the document reader may not take as an
  // integer.
  bool integer(std::int64_t& v) {
    const bool negative = lit("-");
    const std::size_t start = i_;
    std::int64_t n = 0;
    while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') n = n * 10 + (t_[i_++] - '0');
    const std::size_t digits = i_ - start;
    if (digits == 0 || digits > 18) return false;
    if (t_[start] == '0' && (digits > 1 || (kAsWritten && negative))) return false;  // dump writes 0, never -0
    if (i_ < t_.size() && (t_[i_] == '.' || t_[i_] == 'e' || t_[i_] == 'E')) return false;
    v = negative ? -n : n;
    return true;
  }

  // [element, ...]: element(*this) reads each one.
  template <class Element>
  bool list(Element element) {
    if (!lit("[")) return false;
    if (lit("]")) return true;
    do {
      if (!element(*this)) return false;
    } while (lit(","));
    return lit("]");
  }

 private:
  static int hexValue(char h) {
    if (h >= '0' && h <= '9') return h - '0';
    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
    if (!kAsWritten && h >= 'A' && h <= 'F') return h - 'A' + 10;  // dump writes lower case
    return -1;
  }

  static char shortForm(char e) {
    switch (e) {
      case '"': return '"';
      case '\\': return '\\';
      case 'b': return '\b';
      case 'f': return '\f';
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      case '/': return kAsWritten ? 0 : '/';  // dump writes it raw
      default: return 0;
    }
  }

  // The escape at i_, its character appended to out when out is given.
  bool escape(std::string* out) {
    if (t_.size() - i_ < 2) return false;
    const char e = t_[i_ + 1];
    if (e != 'u') {
      const char plain = shortForm(e);
      if (!plain) return false;
      if (out) out->push_back(plain);
      i_ += 2;
      return true;
    }
    if (t_.size() - i_ < 6) return false;
    unsigned code = 0;
    for (std::size_t k = 2; k < 6; ++k) {
      const int h = hexValue(t_[i_ + k]);
      if (h < 0) return false;
      code = code * 16 + static_cast<unsigned>(h);
    }
    if constexpr (kAsWritten) {
      // The markup characters, and the controls that have no short form.
      const bool markup = code == 0x3c || code == 0x3e || code == 0x26;
      const bool shortened = code == 0x08 || code == 0x09 || code == 0x0a || code == 0x0c || code == 0x0d;
      if (!markup && (code >= 0x20 || shortened)) return false;
    } else {
      if (code >= 0xD800 && code <= 0xDFFF) return false;  // pairs: the document reader's
    }
    if (out) appendUtf8(*out, code);
    i_ += 6;
    return true;
  }

  static void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  // One well-formed UTF-8 sequence of two to four bytes.
  bool utf8() {
    const std::size_t n = utf8SequenceLength(t_, i_);
    i_ += n;
    return n != 0;
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace norvane::json
