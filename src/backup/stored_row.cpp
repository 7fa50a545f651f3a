#include "backup/stored_row.h"

#include <cstddef>
#include <string>

#include "base/utf8.h"
#include "domain/device_details.h"

namespace norvane::backup {
namespace {

// Mirrors repairToJson (domain/repair_record.cpp) member by member; the
// tests hold the two together. Anything this does not recognise fails,
// which only costs a decode.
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
  bool integer() {
    const bool negative = lit("-");
    const std::size_t start = i_;
    while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') ++i_;
    const std::size_t digits = i_ - start;
    if (digits == 0 || digits > 18) return false;
    if (t_[start] == '0') return digits == 1 && !negative;  // no "-0", no leading zero
    return true;
  }

  // 0 to max without a sign or leading zero, as the encoder writes it.
  bool smallInteger(int max) {
    const std::size_t start = i_;
    int value = 0;
    while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9' && i_ - start < 4) value = value * 10 + (t_[i_++] - '0');
    const std::size_t digits = i_ - start;
    if (digits == 0 || (digits > 1 && t_[start] == '0')) return false;
    return value <= max && !(i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9');
  }

  // ,"name":"text" with a non-empty text, or nothing: the members the
  // encoder leaves out when empty.
  bool optionalText(std::string_view member) { return !lit(member) || str(true); }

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

bool cost(Cursor& c) {
  return c.lit("{\"id\":") && c.str(false) && c.lit(",\"type\":") && c.str(false) &&
         c.optionalText(",\"label\":") && c.lit(",\"amount\":") && c.integer() &&
         c.lit(",\"createdAt\":") && c.str(false) && c.lit("}");
}

bool payment(Cursor& c) {
  return c.lit("{\"id\":") && c.str(false) && c.lit(",\"amount\":") && c.integer() &&
         c.lit(",\"method\":") && c.str(false) && c.optionalText(",\"note\":") &&
         c.lit(",\"receivedAt\":") && c.str(false) && c.lit("}");
}

bool event(Cursor& c) {
  return c.lit("{\"id\":") && c.str(false) && c.optionalText(",\"fromStatus\":") &&
         c.lit(",\"toStatus\":") && c.str(false) && c.optionalText(",\"note\":") &&
         c.lit(",\"createdAt\":") && c.str(false) && c.lit("}");
}

// ,"condition":[...] with known codes, each once, in the list's order, or
// nothing: the list is left out when empty.
bool condition(Cursor& c) {
  if (!c.lit(",\"condition\":[")) return true;
  std::size_t next = 0;  // codes before this one are behind us
  do {
    bool found = false;
    for (std::size_t k = next; k < domain::kConditionCodes.size() && !found; ++k) {
      const std::string quoted = "\"" + std::string(domain::kConditionCodes[k]) + "\"";
      if (c.lit(quoted)) {
        found = true;
        next = k + 1;
      }
    }
    if (!found) return false;
  } while (c.lit(","));
  return c.lit("]");
}

bool warranty(Cursor& c) {
  return !c.lit(",\"warrantyDays\":") || c.smallInteger(static_cast<int>(domain::kMaxWarrantyDays));
}

}  // namespace

bool isCanonicalRepairRow(std::string_view text) {
  Cursor c(text);
  const bool head = c.lit("{\"id\":") && c.str(true) && c.lit(",\"reference\":") && c.str(false) &&
                    c.optionalText(",\"trackingCode\":") && c.optionalText(",\"customerName\":") && c.optionalText(",\"customerPhone\":") &&
                    c.optionalText(",\"customerLanguage\":") &&
                    c.lit(",\"deviceModel\":") && c.str(false) && c.lit(",\"issue\":") && c.str(false) &&
                    c.optionalText(",\"issue2\":") && c.optionalText(",\"issue3\":") &&
                    c.optionalText(",\"notes\":") && c.lit(",\"status\":") && c.str(false) &&
                    c.optionalText(",\"notRepairedReason\":") && c.optionalText(",\"technicianName\":") &&
                    c.optionalText(",\"imei\":") && condition(c) && c.optionalText(",\"conditionNote\":") &&
                    warranty(c);
  if (!head || !c.lit(",\"price\":")) return false;
  if (!c.lit("null") && !c.integer()) return false;
  const bool body = c.lit(",\"amountPaid\":") && c.integer() && c.lit(",\"paymentStatus\":") && c.str(false) &&
                    c.lit(",\"costs\":") && c.list(cost) && c.lit(",\"payments\":") && c.list(payment) &&
                    c.lit(",\"history\":") && c.list(event) && c.optionalText(",\"completedAt\":") &&
                    c.optionalText(",\"notifiedAt\":") && c.optionalText(",\"pickedUpAt\":") && c.lit(",\"statusChangedAt\":") && c.str(false) &&
                    c.lit(",\"createdAt\":") && c.str(false) && c.lit(",\"updatedAt\":") && c.str(false);
  if (!body) return false;
  (void)c.lit(",\"deleted\":true");
  return c.lit("}") && c.atEnd();
}

}  // namespace norvane::backup
