/*
 * Reduces a typed phone number to international digits and builds message links around such
 * digits. The link builders insert the phone unchecked and add their own prefix, so they expect
 * the form internationalPhone returns; only the text is percent-encoded.
 */
#include "views/phone_links.h"

namespace norvane::views {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// E.164 allows at most 15 digits; no country's full number has fewer than 8.
bool plausibleInternational(const std::string& d) { return d.size() >= 8 && d.size() <= 15 && d[0] != '0'; }

}  // namespace

std::optional<std::string> internationalPhone(std::string_view phone) {
  std::string digits;
  bool plus = false;
  for (char c : phone) {
    if (isDigit(c)) {
      digits += c;
    } else if (c == '+' && digits.empty() && !plus) {
      // Accepted once and only before the first digit; a later "+" falls through to the refusal
      // below.
      plus = true;
    } else if (c != ' ' && c != '.' && c != '-' && c != '/' && c != '(' && c != ')') {
      return std::nullopt;
    }
  }
  if (!plus && digits.starts_with("00")) {
    digits.erase(0, 2);
    plus = true;
  }
  if (plus) {
    // "+213 0551 ..." is common: the national 0 written after the country code.
    if (digits.size() == 13 && digits.starts_with("2130")) digits.erase(3, 1);
    if (!plausibleInternational(digits)) return std::nullopt;
    return digits;
  }
  if (digits.size() == 10 && digits[0] == '0') return "213" + digits.substr(1);
  // Without a prefix at least 10 digits are needed, not 8, so a national number typed without its
  // 0 (nine digits) is refused.
  if (digits.size() >= 10 && plausibleInternational(digits)) return digits;
  return std::nullopt;
}

std::string encodeQueryValue(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // The unsigned type matters: bytes of UTF-8 above 127 could be negative as char, and c >> 4
  // would then index outside kHex. Byte 0xC3 becomes "%C3".
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string whatsappLink(const std::string& phone, std::string_view text) {
  return "https://wa.me/" + phone + "?text=" + encodeQueryValue(text);
}

std::string smsLink(const std::string& phone, std::string_view text) {
  return "sms:+" + phone + "?body=" + encodeQueryValue(text);
}

}  // namespace norvane::views
