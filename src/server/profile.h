// The shop profile document and the profile change of PATCH
// "store/profile".
#pragma once

#include <optional>

#include "base/error.h"
#include "json/codec.h"
#include "domain/settings.h"

namespace norvane::server {

// The 15-member document, keys ascending: the settings as the interface
// reads them ("name" for the shop name, "warrantyDays"), "id" "local",
// "status" "ACTIVE", "subscriptions" [], and "messageTemplates" with the
// text used for every status and language (the default where the shop
// wrote none).
json::Map profileDocument(const domain::Settings& s);

// The settings a PATCH body asks for, built on the current ones, or nullopt
// when nothing stored would change. A body carrying any member of the
// settings form is applied as the form: a non-empty "storeName" replaces the
// name, a list given (even empty) replaces its list, the other texts and
// "showQuoteToCustomer" take the body's values (absent ones clear). A body
// with none of them (only "lang", or not JSON at all) changes no profile
// member; "lang" is stored when it is "fr" or "ar". "warrantyDays" is
// taken when it is a whole 0 to 365 and kept when absent or null (the
// route refuses any other number first: warrantyChoiceIn).
// "refPrefix" is never changed here. "messageTemplates" is applied on its
// own, whatever else the body holds: each text given under a known status
// and language replaces that template (trimmed; empty, or the default
// itself, goes back to the default); others are kept. Error
// "TEMPLATE_TOO_LONG" (beyond 1000 bytes), with nothing changed.
Result<std::optional<domain::Settings>> patchedSettings(const domain::Settings& current,
                                                       const json::Reader& body);

}  // namespace norvane::server
