#include "domain/repair_row.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "base/utf8.h"

namespace norvane::domain {
namespace {

// Walks the record's member table (kRepairFields) as repairToJson writes
// it, as backup/stored_row does for its check. A text this does not follow
// exactly is left to the document reader, which only costs time.
class Cursor {
 public:
  explicit Cursor(std::string_view t) : t_(t) {}

  bool atEnd() const { return i_ == t_.size(); }

  bool lit(std::string_view s) {
    if (t_.size() - i_ < s.size() || t_.compare(i_, s.size(), s) != 0) return false;
    i_ += s.size();
    return true;
  }

  // A JSON string into out (or only checked, when out is null), with the
  // document reader's rules: no raw control characters, well-formed UTF-8,
  // the escapes of JSON. A surrogate escape is left to that reader.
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
        if (out) out->append(t_.data() + run, i_ - run);
        if (!escape(out)) return false;
        run = i_;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        ++i_;
      } else if (!utf8()) {
        return false;
      }
    }
    return false;
  }

  // -?(0|[1-9][0-9]*), at most 18 digits: always a whole int64.
  bool integer(std::int64_t& v) {
    const bool negative = lit("-");
    const std::size_t start = i_;
    std::int64_t n = 0;
    while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') n = n * 10 + (t_[i_++] - '0');
    const std::size_t digits = i_ - start;
    if (digits == 0 || digits > 18) return false;
    if (t_[start] == '0' && digits > 1) return false;
    // A fraction or exponent makes it a number the document reader may
    // not take as an integer.
    if (i_ < t_.size() && (t_[i_] == '.' || t_[i_] == 'e' || t_[i_] == 'E')) return false;
    v = negative ? -n : n;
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
  static int hexValue(char h) {
    if (h >= '0' && h <= '9') return h - '0';
    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
    if (h >= 'A' && h <= 'F') return h - 'A' + 10;
    return -1;
  }

  bool escape(std::string* out) {
    if (t_.size() - i_ < 2) return false;
    char plain = 0;
    switch (t_[i_ + 1]) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': break;
      default: return false;
    }
    if (plain) {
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
    if (code >= 0xD800 && code <= 0xDFFF) return false;  // pairs: the document reader's
    if (out) {
      if (code < 0x80) {
        out->push_back(static_cast<char>(code));
      } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
      } else {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
      }
    }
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

// What the model's facts read: every member of the record itself, a
// cost's type and amount, a payment's amount and time, no status event.
// The rest is only checked.
template <class M>
constexpr bool modelReads(M Repair::*) { return true; }
constexpr bool modelReads(std::vector<StatusEvent> Repair::*) { return false; }
constexpr bool modelReads(std::string Cost::* m) { return m == &Cost::Type; }
constexpr bool modelReads(std::int64_t Cost::*) { return true; }
constexpr bool modelReads(std::string Payment::* m) { return m == &Payment::ReceivedAt; }
constexpr bool modelReads(std::int64_t Payment::*) { return true; }
template <class M>
constexpr bool modelReads(M StatusEvent::*) { return false; }

// Where a member read goes: into the record (null when only checked).
template <RowLines L, class R, class M>
M* into(R* r, M R::* m) {
  return r && (L == RowLines::kWhole || modelReads(m)) ? &(r->*m) : nullptr;
}

// A member's key, with its comma but for the first member of an object.
template <bool First, std::size_t N>
bool key(Cursor& c, const json::Key<N>& k) {
  return c.lit(First ? k.member().substr(1) : k.member());
}

template <RowLines L, class R, class Fields>
bool object(Cursor& c, R* r, const Fields& fields);

template <RowLines L, bool First, class R, std::size_t N>
bool member(Cursor& c, R* r, const json::Text<R, N>& f) {
  if (!key<First>(c, f.key)) return f.write == json::Write::kUnlessEmpty;  // the encoder leaves empty texts out
  return c.str(into<L>(r, f.member));
}

template <RowLines L, bool First, class R, std::size_t N>
bool member(Cursor& c, R* r, const json::Integer<R, N>& f) {
  std::int64_t v = 0;
  if (!key<First>(c, f.key) || !c.integer(v)) return false;
  if (std::int64_t* out = into<L>(r, f.member); out && (!f.accept || f.accept(v))) *out = v;
  return true;
}

template <RowLines L, bool First, class R, std::size_t N>
bool member(Cursor& c, R* r, const json::OptionalInteger<R, N>& f) {
  if (!key<First>(c, f.key)) return f.absent == json::Absent::kLeftOut;
  std::optional<std::int64_t>* out = into<L>(r, f.member);
  if (f.absent == json::Absent::kNull && c.lit("null")) {
    if (out) out->reset();
    return true;
  }
  std::int64_t v = 0;
  if (!c.integer(v)) return false;
  if (out && (!f.accept || f.accept(v))) *out = v;
  return true;
}

template <RowLines L, bool First, class R, std::size_t N>
bool member(Cursor& c, R* r, const json::Flag<R, N>& f) {
  if (!key<First>(c, f.key)) return f.write == json::Write::kUnlessEmpty;
  // Left out when false, the flag is only ever written true.
  const bool v = c.lit("true");
  if (!v && (f.write == json::Write::kUnlessEmpty || !c.lit("false"))) return false;
  if (bool* out = into<L>(r, f.member)) *out = v;
  return true;
}

template <RowLines L, bool First, class R, std::size_t N>
bool member(Cursor& c, R* r, const json::TextList<R, N>& f) {
  if (!key<First>(c, f.key)) return f.write == json::Write::kUnlessEmpty;
  std::vector<std::string> texts;
  if (!c.list([&](Cursor& e) { return e.str(&texts.emplace_back()); })) return false;
  if (auto* out = into<L>(r, f.member)) *out = f.clean ? f.clean(texts) : std::move(texts);
  return true;
}

template <RowLines L, bool First, class R, std::size_t N, class Line, class LineFields>
bool member(Cursor& c, R* r, const json::Lines<R, N, Line, LineFields>& f) {
  if (!key<First>(c, f.key)) return false;
  std::vector<Line>* out = into<L>(r, f.member);
  return c.list([&](Cursor& e) { return object<L>(e, out ? &out->emplace_back() : nullptr, f.fields); });
}

template <RowLines L, class R, class Fields, std::size_t... I>
bool members(Cursor& c, R* r, const Fields& fields, std::index_sequence<I...>) {
  return (member<L, I == 0>(c, r, std::get<I>(fields)) && ...);
}

template <RowLines L, class R, class Fields>
bool object(Cursor& c, R* r, const Fields& fields) {
  return c.lit("{") && members<L>(c, r, fields, std::make_index_sequence<std::tuple_size_v<Fields>>{}) &&
         c.lit("}");
}

template <RowLines L>
std::optional<Repair> read(std::string_view text) {
  Repair r;
  Cursor c(text);
  if (!object<L>(c, &r, kRepairFields) || !c.atEnd()) return std::nullopt;
  return r;
}

}  // namespace

std::optional<Repair> readStoredRow(std::string_view text, RowLines lines) {
  return lines == RowLines::kWhole ? read<RowLines::kWhole>(text) : read<RowLines::kForModel>(text);
}

Repair decodeStoredRow(std::string_view text, RowLines lines) {
  if (auto r = readStoredRow(text, lines)) return std::move(*r);
  return scanRepair(text);
}

}  // namespace norvane::domain
