// Reading a shop's records back from the cloud's export route, page after
// page, each page checked before the next is asked for: a page that does
// not check out ends the reading, so a shop comes back whole or not at all.
// Touches no store; safe from any thread (the progress is atomics).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "domain/repair_record.h"
#include "domain/settings.h"
#include "sync/cloud_client.h"

namespace norvane::sync {

// Records received of the total the service announced, readable from
// another thread while the export is read. total stays 0 until the first
// page has come.
struct ExportProgress {
  std::atomic<std::int64_t> received{0};
  std::atomic<std::int64_t> total{0};
};

// What the reader takes in (the caller knows what a restore can hold).
struct ExportLimits {
  std::int64_t maxRecords = 0;    // a larger "total" is refused at once
  std::size_t maxPageBytes = 0;   // a larger reply is not read
};

// The shop as the cloud holds it, deleted repairs included, in id order.
struct ShopExport {
  std::optional<domain::Settings> settings;  // nullopt: the cloud holds none
  std::vector<domain::Repair> repairs;
};

// Asks for every page with {"after","appVersion","deviceName","fingerprint",
// "os","token"}, and checks each: "ok" true, "records" a list of
// {"kind","localId","data"} with kind "repair" (data a record restorable
// as a backup's, whose "id" is localId) or "settings" (localId "main",
// data an object), in strictly ascending (kind, localId) order across all
// pages (so a cursor that goes back or repeats is caught), "total" the
// same whole number on every page and never passed, "next" a text, empty
// only on the last page, which brings the count to exactly "total".
// Errors: "CLOUD_UNREACHABLE" (no reply), "CLOUD_REFUSED" (another status,
// or a refusal such as a token another PC replaced), "EXPORT_INVALID: <what
// is wrong>", "RECOVERY_CANCELLED" (cancel requested; the pages read so far
// are dropped).
Result<ShopExport> fetchShopExport(const CloudClient& client, const std::string& token,
                                   const std::string& fingerprint, const ExportLimits& limits,
                                   ExportProgress* progress = nullptr, std::stop_token cancel = {});

}  // namespace norvane::sync
