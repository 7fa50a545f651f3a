// The shop's settings: one record, stored as JSON in the single row of
// `settings`, read over built-in defaults.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "json/codec.h"
#include "domain/message_templates.h"
#include "store/store.h"

namespace norvane::domain {

using TextList = std::optional<std::vector<std::string>>;  // nullopt is JSON null

struct Settings {
  std::string StoreName;
  std::string City;
  std::string Address;
  std::string Phone;
  std::string Email;
  std::string OpeningHours;
  std::string RefPrefix = "TR";
  bool ShowQuoteToCustomer = true;
  TextList Technicians = std::vector<std::string>{};
  TextList DeviceModels = std::vector<std::string>{};
  TextList IssuePresets = std::vector<std::string>{"Flash", "FRP", "Flash + FRP"};
  std::string Lang = "fr";
  MessageTemplates Templates;  // the shop's own texts; what is not there is the default
  std::int64_t WarrantyDays = 0;  // days of warranty from pickup, 0 to 365; 0 gives none
};

inline constexpr std::size_t kMaxTechnicians = 2;
inline constexpr std::size_t kMaxDeviceModels = 100;
inline constexpr std::size_t kMaxIssuePresets = 30;
inline constexpr std::size_t kMaxListEntryBytes = 60;

// The record's JSON, members in declaration order, none omitted
// ("messageTemplates": status, then language, then text; keys ascending).
json::Object settingsToJson(const Settings& s);

// Decodes a stored record over the defaults: a present member replaces its
// default; null leaves a text, boolean or number at its default and makes a
// list null; a warranty outside 0 to 365 days stays at its default; a text
// that is not one well-formed value gives the defaults. Of
// "messageTemplates" only texts under a known status and language are
// taken.
Settings settingsFromJson(std::string_view text);
// The same decoding of a value already parsed (a backup's "settings"); a
// value that is not an object gives the defaults.
Settings settingsFromValue(const json::Value& v);

// The current settings (defaults when none are stored or the read fails).
// Runs under the lock.
Settings readSettings(const store::Store::Held& held);

// readSettings under the lock.
Settings GetSettings(store::Store& store);

// Cleans the three lists, stores the record and queues it for the cloud in
// one transaction (takes the lock). Returns the cleaned record, or the
// database's error with nothing changed.
Result<Settings> SaveSettings(store::Store& store, Settings settings);

// Each entry collapsed to single spaces; empty ones and ones equal to an
// entry already kept (ignoring case) dropped; kept ones cut to 60 bytes on a
// character boundary; at most `most` entries. Never null.
std::vector<std::string> cleanList(const TextList& list, std::size_t most);

}  // namespace norvane::domain
