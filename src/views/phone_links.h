// The links that open a message to a customer in the shop's own WhatsApp or
// SMS program. Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace norvane::views {

// The phone in international form, digits only, without "+": an Algerian
// national number (0 and nine digits) becomes 213 and the nine digits; a
// number written with "+" or "00" in front, or already 213 and nine digits,
// or of 10 to 15 digits not starting with 0 (an international number whose
// "+" was dropped), is kept. Spaces, dots, dashes, slashes and brackets are
// ignored. Anything else (letters, too few or too many digits, a national
// number of another length) is not a phone: nullopt.
std::optional<std::string> internationalPhone(std::string_view phone);

// Percent-encoding of UTF-8 text for a query value: every byte except
// A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex), so spaces are %20, never "+".
std::string encodeQueryValue(std::string_view text);

// "https://wa.me/" + phone + "?text=" + the encoded text.
std::string whatsappLink(const std::string& internationalPhone, std::string_view text);
// "sms:+" + phone + "?body=" + the encoded text.
std::string smsLink(const std::string& internationalPhone, std::string_view text);

}  // namespace norvane::views
