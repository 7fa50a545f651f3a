#include "views/tracking_lookup.h"

#include <optional>
#include <string>

#include "base/text.h"
#include "domain/repairs.h"
#include "domain/tracking_code.h"
#include "views/live_repairs.h"

namespace norvane::views {

Result<domain::RepairAnswer> RepairByTrackingCode(store::Store& store, std::string_view text) {
  const std::optional<std::string> code = domain::normalizeTrackingCode(text);
  if (!code) return err("REPAIR_NOT_FOUND");
  store::Store::Held held = store.lock();
  std::string id;
  for (const LiveRepair* e : allRepairs(store, held)) {
    if (e->repair.TrackingCode == *code) {
      id = e->repair.ID;
      break;
    }
  }
  if (id.empty()) return err("REPAIR_NOT_FOUND");
  auto found = domain::get(held, id);
  if (!found) return std::unexpected(found.error());
  return domain::answerWith(held, std::move(*found));
}

Result<domain::RepairAnswer> RepairByReference(store::Store& store, std::string_view ref) {
  if (ref.empty()) return err("REPAIR_NOT_FOUND");
  store::Store::Held held = store.lock();
  std::string id;
  // Newest first: the first match is the newest.
  for (const LiveRepair* e : allRepairs(store, held)) {
    if (equalFold(e->repair.Reference, ref)) {
      id = e->repair.ID;
      break;
    }
  }
  if (id.empty()) return err("REPAIR_NOT_FOUND");
  auto found = domain::get(held, id);
  if (!found) return std::unexpected(found.error());
  return domain::answerWith(held, std::move(*found));
}

}  // namespace norvane::views
