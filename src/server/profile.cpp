/*
 * Builds the profile document from the stored settings and, the other way round, turns a PATCH
 * body into a new settings value. Nothing here touches the store: patchedSettings edits a copy and
 * returns that copy, nullopt when there is nothing to save, or an error, and the PATCH handler
 * does the saving. Templates go through patchTemplates last, on the same copy, so one overlong
 * text discards the form changes made before it.
 */
#include "server/profile.h"

#include "server/request_inputs.h"
#include "base/text.h"
#include "domain/device_details.h"

namespace norvane::server {
namespace {

// An unset list is written as an empty array, not as null or a missing member.
json::Map listOrEmpty(const domain::TextList& list) {
  return list ? json::Map(*list) : json::Map::array();
}

// One of these is enough to make patchedSettings treat the body as the whole form: {"city":"X"}
// alone also clears the address, phone, email and opening hours. "lang", "warrantyDays" and
// "messageTemplates" are left out so that they can be sent alone without that effect.
constexpr const char* kFormMembers[] = {"storeName",   "city",          "address",
                                        "phone",       "email",         "openingHours",
                                        "showQuoteToCustomer", "technicians", "deviceModels",
                                        "issuePresets"};

// Walks the known statuses and languages, not the stored map, so a stored entry under another key
// does not show up.
json::Map templatesDocument(const domain::Settings& s) {
  json::Map o = json::Map::object();
  for (std::string_view status : domain::kTemplateStatuses)
    for (std::string_view lang : domain::kTemplateLanguages)
      o[std::string(status)][std::string(lang)] = domain::templateText(s.Templates, status, lang);
  return o;
}

// The templates a body asks for; false when it changes none of them.
Result<bool> patchTemplates(domain::MessageTemplates& stored, const json::Reader& body) {
  const json::Reader all = body.object("messageTemplates");
  bool changed = false;
  // Edits go to a copy: an error at a later text must leave stored as it was, even when earlier
  // texts were accepted.
  domain::MessageTemplates next = stored;
  for (std::string_view status : domain::kTemplateStatuses) {
    const json::Reader texts = all.object(status);
    for (std::string_view lang : domain::kTemplateLanguages) {
      auto text = texts.text(lang);
      if (!text) continue;
      std::string kept = trimSpace(*text);
      // Measured after trimming and in bytes, so an Arabic letter, two bytes in UTF-8, counts
      // twice.
      if (kept.size() > domain::kMaxTemplateBytes) return err(ErrorCode::kTEMPLATE_TOO_LONG);
      // The default is not stored: a later, better default still reaches the shop.
      if (kept == domain::defaultTemplate(status, lang)) kept.clear();
      // Creates the entry when it is missing. A default text sent for a template the shop never
      // wrote thus compares empty with empty and is no change; the blank entry is dropped below.
      std::string& slot = next[std::string(status)][std::string(lang)];
      if (slot != kept) changed = true;
      slot = std::move(kept);
    }
  }
  // Empty entries are the defaults: not kept in the record.
  for (auto s = next.begin(); s != next.end();) {
    std::erase_if(s->second, [](const auto& entry) { return entry.second.empty(); });
    // erase returns the next position, so the loop steps forward itself only when the status
    // stays.
    s = s->second.empty() ? next.erase(s) : std::next(s);
  }
  // Dropping blank entries is not a change by itself; the tidied copy is kept only when some text
  // differs.
  if (changed) stored = std::move(next);
  return changed;
}

}  // namespace

json::Map profileDocument(const domain::Settings& s) {
  return json::Map{
      {"address", s.Address},
      {"city", s.City},
      {"deviceModels", listOrEmpty(s.DeviceModels)},
      {"email", s.Email},
      {"id", "local"},
      {"issuePresets", listOrEmpty(s.IssuePresets)},
      {"messageTemplates", templatesDocument(s)},
      {"name", s.StoreName},
      {"openingHours", s.OpeningHours},
      {"phone", s.Phone},
      {"refPrefix", s.RefPrefix},
      {"showQuoteToCustomer", s.ShowQuoteToCustomer},
      {"status", "ACTIVE"},
      {"subscriptions", json::Map::array()},
      {"technicians", listOrEmpty(s.Technicians)},
      {"warrantyDays", s.WarrantyDays},
  };
}

Result<std::optional<domain::Settings>> patchedSettings(const domain::Settings& current,
                                                       const json::Reader& body) {
  bool form = false;
  for (const char* m : kFormMembers) form = form || body.has(m);

  domain::Settings next = current;
  bool changed = false;
  if (form) {
    if (auto name = body.text("storeName"); name && !name->empty()) next.StoreName = *name;
    for (auto [member, field] : {std::pair{"technicians", &next.Technicians},
                                 std::pair{"deviceModels", &next.DeviceModels},
                                 std::pair{"issuePresets", &next.IssuePresets}}) {
      if (auto list = body.textList(member)) *field = std::move(*list);
    }
    next.City = body.text("city").value_or("");
    next.Address = body.text("address").value_or("");
    next.Phone = body.text("phone").value_or("");
    next.Email = body.text("email").value_or("");
    next.OpeningHours = body.text("openingHours").value_or("");
    next.ShowQuoteToCustomer = body.boolean("showQuoteToCustomer").value_or(false);
    // A form counts as a change without comparing values, so the caller saves it and signals the
    // sync worker.
    changed = true;
  }
  // Not a form member: a body without it keeps the shop's warranty.
  if (auto w = warrantyChoiceIn(body); w && w->days && *w->days != current.WarrantyDays) {
    // Reached only for a number that differs from the current one; null and a refused value leave
    // the warranty alone.
    next.WarrantyDays = *w->days;
    changed = true;
  }
  // Compared exactly: "FR" or an unknown language is ignored without an error.
  if (auto lang = body.text("lang"); lang && (*lang == "fr" || *lang == "ar") && *lang != current.Lang) {
    next.Lang = *lang;
    changed = true;
  }
  auto templates = patchTemplates(next.Templates, body);
  if (!templates) return std::unexpected(templates.error());
  changed = changed || *templates;
  if (!changed) return std::optional<domain::Settings>{};
  return std::optional<domain::Settings>{std::move(next)};
}

}  // namespace norvane::server
