// The message that tells a customer about their repair, written from the
// shop's template for the repair's status in the customer's language, with
// the links that open it in WhatsApp or in the SMS program. Pure functions;
// thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/codec.h"
#include "domain/repair_record.h"
#include "domain/settings.h"

namespace norvane::views {

// Each {name} of text whose name is a key of values becomes its value; any
// other brace text (an unknown name, a lone brace) stays as written. A
// value left empty takes the spaces written just before it along, and each
// line loses the spaces at its ends, so "Bonjour {client}," without a name
// reads "Bonjour,"; trailing empty lines go.
std::string fillTemplate(std::string_view text, const std::map<std::string, std::string>& values);

// An amount as the interface's money form writes it: digits grouped by
// three with no-break spaces (U+00A0), a space, then "DA" ("د.ج" in Arabic).
std::string moneyText(std::int64_t amount, std::string_view lang);

// The language a customer is written to: the repair's "customerLanguage"
// when it is "fr" or "ar", else the shop's interface language when it is,
// else "fr".
std::string messageLanguage(const domain::Repair& r, const domain::Settings& s);

// The address where a customer follows a repair: serviceAddress (the
// connected cloud account's, without a trailing slash), "/s/", the code.
// Empty when either is empty (a shop not connected, a repair without one).
std::string trackingAddress(std::string_view serviceAddress, std::string_view trackingCode);

// {"text", "whatsapp", "sms"} for the repair, the two links left out when
// its phone is not a phone number (views/phone_links.h). Placeholders:
// {client} {appareil} {reference} {reste} {magasin} {telephone} {horaires}
// {suivi} (the repair's trackingAddress at serviceAddress, which the
// caller passes empty while the shop is not connected).
// Error "NO_MESSAGE_FOR_STATUS" for a status without a template (only
// "COMPLETED" and "NOT_REPAIRED" have one).
Result<json::Object> customerMessage(const domain::Repair& r, const domain::Settings& s,
                                     std::string_view serviceAddress = {});

}  // namespace norvane::views
