#include "domain/settings.h"

#include "domain/device_details.h"
#include "store/outbox.h"
#include "store/sql.h"
#include "base/text.h"

namespace norvane::domain {
namespace {

json::Value listJson(const TextList& list) {
  if (!list) return nullptr;
  return json::Value(*list);
}

// Present and a list: the list; present and null: null; else unchanged.
void readList(const json::Reader& r, const char* name, TextList& out) {
  if (r.isNull(name)) {
    out = std::nullopt;
  } else if (auto v = r.textList(name)) {
    out = std::move(*v);
  }
}

void readText(const json::Reader& r, const char* name, std::string& out) {
  if (auto v = r.text(name)) out = std::move(*v);
}

json::Map templatesJson(const MessageTemplates& t) {
  json::Map o = json::Map::object();
  for (const auto& [status, texts] : t)
    for (const auto& [lang, text] : texts) o[status][lang] = text;
  return o;
}

MessageTemplates readTemplates(const json::Reader& r) {
  MessageTemplates out;
  const json::Reader all = r.object("messageTemplates");
  for (std::string_view status : kTemplateStatuses) {
    const json::Reader texts = all.object(status);
    for (std::string_view lang : kTemplateLanguages)
      if (auto v = texts.text(lang)) out[std::string(status)][std::string(lang)] = std::move(*v);
  }
  return out;
}

}  // namespace

json::Object settingsToJson(const Settings& s) {
  json::Object o;
  o["storeName"] = s.StoreName;
  o["city"] = s.City;
  o["address"] = s.Address;
  o["phone"] = s.Phone;
  o["email"] = s.Email;
  o["openingHours"] = s.OpeningHours;
  o["refPrefix"] = s.RefPrefix;
  o["showQuoteToCustomer"] = s.ShowQuoteToCustomer;
  o["technicians"] = listJson(s.Technicians);
  o["deviceModels"] = listJson(s.DeviceModels);
  o["issuePresets"] = listJson(s.IssuePresets);
  o["lang"] = s.Lang;
  o["messageTemplates"] = templatesJson(s.Templates);
  o["warrantyDays"] = s.WarrantyDays;
  return o;
}

Settings settingsFromJson(std::string_view text) {
  auto doc = json::parseWhole(text);
  if (!doc) return Settings{};
  return settingsFromValue(*doc);
}

Settings settingsFromValue(const json::Value& v) {
  Settings s;
  json::Reader r(&v);
  readText(r, "storeName", s.StoreName);
  readText(r, "city", s.City);
  readText(r, "address", s.Address);
  readText(r, "phone", s.Phone);
  readText(r, "email", s.Email);
  readText(r, "openingHours", s.OpeningHours);
  readText(r, "refPrefix", s.RefPrefix);
  if (auto v = r.boolean("showQuoteToCustomer")) s.ShowQuoteToCustomer = *v;
  readList(r, "technicians", s.Technicians);
  readList(r, "deviceModels", s.DeviceModels);
  readList(r, "issuePresets", s.IssuePresets);
  readText(r, "lang", s.Lang);
  s.Templates = readTemplates(r);
  if (auto days = r.integer("warrantyDays"); days && warrantyInRange(*days)) s.WarrantyDays = *days;
  return s;
}

Settings readSettings(const store::Store::Held& held) {
  store::Statement st(held.db(), "SELECT data FROM settings WHERE id=1");
  if (!st.step()) return Settings{};
  return settingsFromJson(st.text(0));
}

Settings GetSettings(store::Store& store) {
  store::Store::Held held = store.lock();
  return readSettings(held);
}

std::vector<std::string> cleanList(const TextList& list, std::size_t most) {
  std::vector<std::string> kept;
  if (!list) return kept;
  for (const std::string& entry : *list) {
    std::string word = collapseSpaces(entry);
    if (word.empty()) continue;
    bool seen = false;
    for (const std::string& k : kept) seen = seen || equalFold(k, word);
    if (seen) continue;
    kept.push_back(cutUtf8(word, kMaxListEntryBytes));
  }
  if (kept.size() > most) kept.resize(most);
  return kept;
}

Result<Settings> SaveSettings(store::Store& store, Settings s) {
  s.Technicians = cleanList(s.Technicians, kMaxTechnicians);
  s.DeviceModels = cleanList(s.DeviceModels, kMaxDeviceModels);
  s.IssuePresets = cleanList(s.IssuePresets, kMaxIssuePresets);
  const std::string data = json::dump(settingsToJson(s));

  store::Store::Held held = store.lock();
  store::Transaction tx(held.db());
  if (!tx.begun()) return std::unexpected(tx.begun().error());
  store::Statement st(held.db(),
               "INSERT INTO settings(id,data) VALUES(1,?) ON CONFLICT(id) DO UPDATE SET data=excluded.data");
  st.bind(1, data);
  if (auto r = st.run(); !r) return std::unexpected(r.error());
  if (auto r = store::queueSettings(held, data); !r) return std::unexpected(r.error());
  if (auto r = tx.commit(); !r) return std::unexpected(r.error());
  return s;
}

}  // namespace norvane::domain
