#include "views/tracking_lookup.h"

#include <optional>
#include <string>

#include "base/text.h"
#include "domain/repairs.h"
#include "domain/tracking_code.h"
#include "views/live_repairs.h"

namespace norvane::views {

namespace {

// The first live repair, newest creation first, that `matches`, answered
// as GetRepair answers it; "REPAIR_NOT_FOUND" when none does.
template <class Matches>
Result<domain::RepairAnswer> firstLive(store::Store& store, Matches matches) {
  store::Store::Held held = store.lock();
  std::string id;
  for (const LiveRepair* e : allRepairs(store, held)) {
    if (matches(e->repair)) {
      id = e->repair.ID;
      break;
    }
  }
  if (id.empty()) return err("REPAIR_NOT_FOUND");
  auto found = domain::get(held, id);
  if (!found) return std::unexpected(found.error());
  return domain::answerWith(held, std::move(*found));
}

}  // namespace

Result<domain::RepairAnswer> RepairByTrackingCode(store::Store& store, std::string_view text) {
  const std::optional<std::string> code = domain::normalizeTrackingCode(text);
  if (!code) return err("REPAIR_NOT_FOUND");
  return firstLive(store, [&](const domain::Repair& r) { return r.TrackingCode == *code; });
}

// Newest first, so the first match is the newest.
Result<domain::RepairAnswer> RepairByReference(store::Store& store, std::string_view ref) {
  if (ref.empty()) return err("REPAIR_NOT_FOUND");
  return firstLive(store, [&](const domain::Repair& r) { return equalFold(r.Reference, ref); });
}

}  // namespace norvane::views
