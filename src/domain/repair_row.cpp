#include "domain/repair_row.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "domain/device_details.h"

namespace norvane::domain {
namespace {

// Mirrors repairToJson member by member, as backup/stored_row does for its
// check; the tests hold the three together. A text this does not follow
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

  // ,"name":"text", or nothing (the encoder leaves empty texts out).
  bool optionalText(std::string_view member, std::string* out) { return !lit(member) || str(out); }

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

// ,"condition":["CODE",...] or nothing; the codes go through cleanCondition
// as the document reader's do.
bool condition(Cursor& c, std::vector<std::string>& out) {
  if (!c.lit(",\"condition\":")) return true;
  std::vector<std::string> codes;
  const bool ok = c.list([&](Cursor& e) { return e.str(&codes.emplace_back()); });
  if (ok) out = cleanCondition(codes);
  return ok;
}

bool warranty(Cursor& c, std::optional<std::int64_t>& out) {
  if (!c.lit(",\"warrantyDays\":")) return true;
  std::int64_t days = 0;
  if (!c.integer(days)) return false;
  if (warrantyInRange(days)) out = days;
  return true;
}

}  // namespace

std::optional<Repair> readStoredRow(std::string_view text, RowLines lines) {
  const bool whole = lines == RowLines::kWhole;
  Repair r;
  Cursor c(text);
  const bool head = c.lit("{\"id\":") && c.str(&r.ID) && c.lit(",\"reference\":") && c.str(&r.Reference) &&
                    c.optionalText(",\"trackingCode\":", &r.TrackingCode) &&
                    c.optionalText(",\"customerName\":", &r.CustomerName) &&
                    c.optionalText(",\"customerPhone\":", &r.CustomerPhone) &&
                    c.optionalText(",\"customerLanguage\":", &r.CustomerLanguage) &&
                    c.lit(",\"deviceModel\":") && c.str(&r.DeviceModel) && c.lit(",\"issue\":") && c.str(&r.Issue) &&
                    c.optionalText(",\"issue2\":", &r.Issue2) && c.optionalText(",\"issue3\":", &r.Issue3) &&
                    c.optionalText(",\"notes\":", &r.Notes) && c.lit(",\"status\":") && c.str(&r.Status) &&
                    c.optionalText(",\"notRepairedReason\":", &r.NotRepairedReason) &&
                    c.optionalText(",\"technicianName\":", &r.TechnicianName) &&
                    c.optionalText(",\"imei\":", &r.Imei) && condition(c, r.Condition) &&
                    c.optionalText(",\"conditionNote\":", &r.ConditionNote) && warranty(c, r.WarrantyDays);
  if (!head || !c.lit(",\"price\":")) return std::nullopt;
  if (std::int64_t price = 0; c.lit("null")) r.Price.reset();
  else if (c.integer(price)) r.Price = price;
  else return std::nullopt;

  auto cost = [&](Cursor& e) {
    Cost& line = r.Costs.emplace_back();
    return e.lit("{\"id\":") && e.str(whole ? &line.ID : nullptr) && e.lit(",\"type\":") && e.str(&line.Type) &&
           e.optionalText(",\"label\":", whole ? &line.Label : nullptr) && e.lit(",\"amount\":") &&
           e.integer(line.Amount) && e.lit(",\"createdAt\":") && e.str(whole ? &line.CreatedAt : nullptr) &&
           e.lit("}");
  };
  auto payment = [&](Cursor& e) {
    Payment& line = r.Payments.emplace_back();
    return e.lit("{\"id\":") && e.str(whole ? &line.ID : nullptr) && e.lit(",\"amount\":") && e.integer(line.Amount) &&
           e.lit(",\"method\":") && e.str(whole ? &line.Method : nullptr) &&
           e.optionalText(",\"note\":", whole ? &line.Note : nullptr) && e.lit(",\"receivedAt\":") &&
           e.str(&line.ReceivedAt) && e.lit("}");
  };
  auto event = [&](Cursor& e) {
    StatusEvent* line = whole ? &r.History.emplace_back() : nullptr;
    auto into = [&](std::string StatusEvent::* m) { return line ? &(line->*m) : nullptr; };
    return e.lit("{\"id\":") && e.str(into(&StatusEvent::ID)) &&
           e.optionalText(",\"fromStatus\":", into(&StatusEvent::FromStatus)) && e.lit(",\"toStatus\":") &&
           e.str(into(&StatusEvent::ToStatus)) && e.optionalText(",\"note\":", into(&StatusEvent::Note)) &&
           e.lit(",\"createdAt\":") && e.str(into(&StatusEvent::CreatedAt)) && e.lit("}");
  };
  const bool body = c.lit(",\"amountPaid\":") && c.integer(r.AmountPaid) && c.lit(",\"paymentStatus\":") &&
                    c.str(&r.PaymentStatus) && c.lit(",\"costs\":") && c.list(cost) && c.lit(",\"payments\":") &&
                    c.list(payment) && c.lit(",\"history\":") && c.list(event) &&
                    c.optionalText(",\"completedAt\":", &r.CompletedAt) &&
                    c.optionalText(",\"notifiedAt\":", &r.NotifiedAt) &&
                    c.optionalText(",\"pickedUpAt\":", &r.PickedUpAt) && c.lit(",\"statusChangedAt\":") &&
                    c.str(&r.StatusChangedAt) && c.lit(",\"createdAt\":") && c.str(&r.CreatedAt) &&
                    c.lit(",\"updatedAt\":") && c.str(&r.UpdatedAt);
  if (!body) return std::nullopt;
  r.Deleted = c.lit(",\"deleted\":true");
  if (!c.lit("}") || !c.atEnd()) return std::nullopt;
  return r;
}

Repair decodeStoredRow(std::string_view text, RowLines lines) {
  if (auto r = readStoredRow(text, lines)) return std::move(*r);
  return scanRepair(text);
}

}  // namespace norvane::domain
