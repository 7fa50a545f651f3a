// Moving a repair through its statuses.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "domain/repair_answer.h"
#include "domain/statuses.h"
#include "store/store.h"

namespace norvane::domain {

// The statuses a repair can be taken in with, in workflow order: the open
// group.
inline const std::vector<std::string> kOpenStatuses = statusNames(kOpenStages);

// List filter name to the status codes it keeps; "all" keeps every status
// and so has no entry with statuses.
inline const std::map<std::string, std::vector<std::string>> kStatusFilters{
    {"all", {}},
    {"deposited", {"DEPOSITED"}},
    {"waiting", {"QUEUED", "WAITING_PART"}},
    {"in_progress", {"IN_PROGRESS"}},
    {"repaired", {"COMPLETED"}},
    {"picked_up", {"PICKED_UP"}},
    {"not_repaired", {"NOT_REPAIRED"}},
    {"open", statusNames(kOpenStages)},
    {"workshop", statusNames(kWorkshopStages)},
};

// A move asked for: the new status (any text; every move is allowed), the
// history event's note, the reason a repair is not repaired, and the
// client's time of the action (actionTime). Every member has an
// initialiser, so a caller names only those it sets ({.Status = "QUEUED"}).
struct StatusChangeInput {
  std::string Status = {};
  std::string Note = {};
  std::string Reason = {};
  std::string At = {};
};

// Records the move with its time, dates, reason and history event, under
// the lock. The same status again returns the repair unchanged without
// saving. Errors: "REPAIR_NOT_FOUND", "RANDOM_SOURCE_FAILED" (no
// identifier for the event; nothing saved), or the database's.
Result<RepairAnswer> ChangeStatus(store::Store& store, const std::string& id, const StatusChangeInput& in);

}  // namespace norvane::domain
