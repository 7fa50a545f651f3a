/*
 * Turns the settings record into JSON and back through one field table, so the encoder and both
 * decoders agree on member names. A read takes the single row and decodes it, and a missing row
 * gives a default record. A save cleans the three lists, then writes the JSON to the row and
 * queues the same text for the cloud before the commit. readSettings needs the lock already held;
 * GetSettings and SaveSettings take it themselves.
 */
#include "domain/settings.h"

#include "domain/device_details.h"
#include "store/outbox.h"
#include "store/sql.h"
#include "base/text.h"
#include "json/record_fields.h"

namespace norvane::domain {
namespace {

// A status without texts leaves no member, since o[status] is touched only inside the inner loop.
json::Map templatesJson(const MessageTemplates& t) {
  json::Map o = json::Map::object();
  for (const auto& [status, texts] : t)
    for (const auto& [lang, text] : texts) o[status][lang] = text;
  return o;
}

json::Object templatesMember(const MessageTemplates& t) { return templatesJson(t); }

// Looks up the known names instead of walking the stored keys, so a text under another name is
// dropped and the next save writes the record without it. An entry is made only for a text that is
// found.
MessageTemplates readTemplates(const json::Value* member) {
  MessageTemplates out;
  const json::Reader all(member);
  for (std::string_view status : kTemplateStatuses) {
    const json::Reader texts = all.object(status);
    for (std::string_view lang : kTemplateLanguages)
      if (auto v = texts.text(lang)) out[std::string(status)][std::string(lang)] = std::move(*v);
  }
  return out;
}

// The record as stored, member by member in the order written.
constexpr std::tuple kSettingsFields{
    json::Text{"storeName", &Settings::StoreName},
    json::Text{"city", &Settings::City},
    json::Text{"address", &Settings::Address},
    json::Text{"phone", &Settings::Phone},
    json::Text{"email", &Settings::Email},
    json::Text{"openingHours", &Settings::OpeningHours},
    json::Text{"refPrefix", &Settings::RefPrefix},
    json::Flag{"showQuoteToCustomer", &Settings::ShowQuoteToCustomer},
    json::NullableTextList{"technicians", &Settings::Technicians},
    json::NullableTextList{"deviceModels", &Settings::DeviceModels},
    json::NullableTextList{"issuePresets", &Settings::IssuePresets},
    json::Text{"lang", &Settings::Lang},
    json::Custom{"messageTemplates", &Settings::Templates, templatesMember, readTemplates},
    json::Integer{"warrantyDays", &Settings::WarrantyDays, warrantyInRange},
};

}  // namespace

json::Object settingsToJson(const Settings& s) { return json::encode(s, kSettingsFields); }

Settings settingsFromJson(std::string_view text) { return json::decodeText<Settings>(text, kSettingsFields); }

Settings settingsFromValue(const json::Value& v) { return json::decode<Settings>(v, kSettingsFields); }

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
  // Shortened only after cleaning, so blanks and repeats take no place: with most at 2, "Flash",
  // "flash", "FRP", "Other" gives "Flash" and "FRP".
  if (kept.size() > most) kept.resize(most);
  return kept;
}

Result<Settings> SaveSettings(store::Store& store, Settings s) {
  // A null list becomes an empty one here, so a saved record holds no null lists.
  s.Technicians = cleanList(s.Technicians, kMaxTechnicians);
  s.DeviceModels = cleanList(s.DeviceModels, kMaxDeviceModels);
  s.IssuePresets = cleanList(s.IssuePresets, kMaxIssuePresets);
  const std::string data = json::dump(settingsToJson(s));

  store::Store::Held held = store.lock();
  // Declared after the lock and so destroyed before it: a return ahead of the commit ends the
  // transaction while the lock is still held.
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
