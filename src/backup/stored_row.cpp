#include "backup/stored_row.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "domain/repair_record.h"

namespace norvane::backup {
namespace {

// Walks the record's member table (domain::kRepairFields) as repairToJson
// writes it. Anything this does not recognise fails, which only costs a
// decode.
class Cursor {
 public:
  explicit Cursor(std::string_view t) : t_(t) {}

  bool atEnd() const { return i_ == t_.size(); }

  bool lit(std::string_view s) {
    if (t_.substr(i_, s.size()) != s) return false;
    i_ += s.size();
    return true;
  }

  // A string as json::dump writes it: nlohmann's escapes (short forms, else
  // \u00xx in lower case for controls), then \u003c, \u003e, \u0026 for the
  // three markup characters, everything else raw and valid UTF-8 (a text
  // SQLite hands back that is not would fail to parse, and the row be left
  // out).
  bool str(bool nonEmpty) {
    if (!lit("\"")) return false;
    const std::size_t start = i_;
    while (i_ < t_.size()) {
      const auto c = static_cast<unsigned char>(t_[i_]);
      if (c == '"') {
        ++i_;
        return !nonEmpty || i_ - 1 > start;
      }
      if (c == '\\') {
        if (!escape()) return false;
      } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
        return false;
      } else if (c < 0x80) {
        ++i_;
      } else if (!utf8()) {
        return false;
      }
    }
    return false;
  }

  // -?(0|[1-9][0-9]*), at most 18 digits: always a whole int64, written
  // back the same way.
  bool integer(std::int64_t& v) {
    const bool negative = lit("-");
    const std::size_t start = i_;
    std::int64_t n = 0;
    while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') n = n * 10 + (t_[i_++] - '0');
    const std::size_t digits = i_ - start;
    if (digits == 0 || digits > 18) return false;
    if (t_[start] == '0' && (digits > 1 || negative)) return false;  // no "-0", no leading zero
    v = negative ? -n : n;
    return true;
  }

  // The raw text of a string (between its quotes), checked as str does.
  bool rawStr(std::string& out) {
    const std::size_t start = i_ + 1;
    if (!str(false)) return false;
    out.assign(t_.data() + start, i_ - 1 - start);
    return true;
  }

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
  bool escape() {
    const std::string_view rest = t_.substr(i_);
    if (rest.size() < 2) return false;
    switch (rest[1]) {
      case '"': case '\\': case 'b': case 'f': case 'n': case 'r': case 't':
        i_ += 2;
        return true;
      case 'u': break;
      default: return false;
    }
    if (rest.size() < 6) return false;
    const std::string_view hex = rest.substr(2, 4);
    if (hex == "003c" || hex == "003e" || hex == "0026") {
      i_ += 6;
      return true;
    }
    auto low = [](char h) -> int {
      if (h >= '0' && h <= '9') return h - '0';
      if (h >= 'a' && h <= 'f') return h - 'a' + 10;
      return -1;
    };
    if (hex[0] != '0' || hex[1] != '0' || low(hex[2]) < 0 || low(hex[2]) > 1 || low(hex[3]) < 0) return false;
    const int code = low(hex[2]) * 16 + low(hex[3]);
    // These have short forms, which the encoder uses.
    if (code == 0x08 || code == 0x09 || code == 0x0a || code == 0x0c || code == 0x0d) return false;
    i_ += 6;
    return true;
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

// A member's key, with its comma but for the first member of an object.
template <bool First, std::size_t N>
bool key(Cursor& c, const json::Key<N>& k) {
  return c.lit(First ? k.member().substr(1) : k.member());
}

template <class Fields>
bool object(Cursor& c, const Fields& fields);

// Each member as the encoder writes it: one left out when empty is, when
// present, not empty; a number is one that reading keeps.
template <bool First, class R, std::size_t N>
bool member(Cursor& c, const json::Text<R, N>& f) {
  if (f.write == json::Write::kUnlessEmpty) return !key<First>(c, f.key) || c.str(true);
  return key<First>(c, f.key) && c.str(false);
}

template <bool First, class R, std::size_t N>
bool member(Cursor& c, const json::Integer<R, N>& f) {
  std::int64_t v = 0;
  return key<First>(c, f.key) && c.integer(v) && (!f.accept || f.accept(v));
}

template <bool First, class R, std::size_t N>
bool member(Cursor& c, const json::OptionalInteger<R, N>& f) {
  if (!key<First>(c, f.key)) return f.absent == json::Absent::kLeftOut;
  if (f.absent == json::Absent::kNull && c.lit("null")) return true;
  std::int64_t v = 0;
  return c.integer(v) && (!f.accept || f.accept(v));
}

template <bool First, class R, std::size_t N>
bool member(Cursor& c, const json::Flag<R, N>& f) {
  if (!key<First>(c, f.key)) return f.write == json::Write::kUnlessEmpty;
  return c.lit("true") || (f.write == json::Write::kAlways && c.lit("false"));
}

// Texts that reading keeps as they are (cleaning changes nothing); a list
// left out when empty is, when present, not empty. Texts carrying escapes
// are never what cleaning keeps, so their raw form serves.
template <bool First, class R, std::size_t N>
bool member(Cursor& c, const json::TextList<R, N>& f) {
  if (!key<First>(c, f.key)) return f.write == json::Write::kUnlessEmpty;
  std::vector<std::string> texts;
  if (!c.list([&](Cursor& e) { return e.rawStr(texts.emplace_back()); })) return false;
  if (texts.empty() && f.write == json::Write::kUnlessEmpty) return false;
  return !f.clean || f.clean(texts) == texts;
}

template <bool First, class R, std::size_t N, class Line, class LineFields>
bool member(Cursor& c, const json::Lines<R, N, Line, LineFields>& f) {
  return key<First>(c, f.key) && c.list([&](Cursor& e) { return object(e, f.fields); });
}

template <class Fields, std::size_t... I>
bool members(Cursor& c, const Fields& fields, std::index_sequence<I...>) {
  return (member<I == 0>(c, std::get<I>(fields)) && ...);
}

template <class Fields>
bool object(Cursor& c, const Fields& fields) {
  return c.lit("{") && members(c, fields, std::make_index_sequence<std::tuple_size_v<Fields>>{}) && c.lit("}");
}

}  // namespace

bool isCanonicalRepairRow(std::string_view text) {
  // A record without an id is one a restore leaves out.
  constexpr std::string_view kIdOpens = "{\"id\":\"";
  if (!text.starts_with(kIdOpens) || text.substr(kIdOpens.size(), 1) == "\"") return false;
  Cursor c(text);
  return object(c, domain::kRepairFields) && c.atEnd();
}

}  // namespace norvane::backup
