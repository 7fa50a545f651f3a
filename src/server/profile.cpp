#include "server/profile.h"

#include "store/device_details.h"

namespace norvane::server {
namespace {

json::Map listOrEmpty(const store::TextList& list) {
  return list ? json::Map(*list) : json::Map::array();
}

constexpr const char* kFormMembers[] = {"storeName",   "city",          "address",
                                        "phone",       "email",         "openingHours",
                                        "showQuoteToCustomer", "technicians", "deviceModels",
                                        "issuePresets"};

}  // namespace

json::Map profileDocument(const store::Settings& s) {
  return json::Map{
      {"address", s.Address},
      {"city", s.City},
      {"deviceModels", listOrEmpty(s.DeviceModels)},
      {"email", s.Email},
      {"id", "local"},
      {"issuePresets", listOrEmpty(s.IssuePresets)},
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

std::optional<store::Settings> patchedSettings(const store::Settings& current,
                                               const json::Reader& body) {
  bool form = false;
  for (const char* m : kFormMembers) form = form || body.has(m);

  store::Settings next = current;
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
    changed = true;
  }
  // Not a form member: a body without it keeps the shop's warranty.
  if (auto w = store::warrantyChoiceIn(body); w && w->days && *w->days != current.WarrantyDays) {
    next.WarrantyDays = *w->days;
    changed = true;
  }
  if (auto lang = body.text("lang"); lang && (*lang == "fr" || *lang == "ar") && *lang != current.Lang) {
    next.Lang = *lang;
    changed = true;
  }
  if (!changed) return std::nullopt;
  return next;
}

}  // namespace norvane::server
