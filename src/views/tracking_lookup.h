// Finding a live repair by its tracking code (scan-to-open of a tracking
// address).
#pragma once

#include <string_view>

#include "base/error.h"
#include "domain/repair_answer.h"
#include "store/store.h"

namespace norvane::views {

// The live (not deleted) repair whose code is text, letter case ignored,
// as GetRepair answers it but without the unlock code; "REPAIR_NOT_FOUND"
// for any other text. Takes the store lock; reads the in-memory model.
Result<domain::RepairAnswer> RepairByTrackingCode(store::Store& store, std::string_view text);

// The live (not deleted) repair whose reference is ref as a whole, letter
// case ignored (equalFold), as GetRepair answers it but without the unlock
// code; the newest by creation when more than one carries it (records
// brought back from before a reset of the counter). "REPAIR_NOT_FOUND" for
// any other text, the empty one included. Takes the store lock; reads the
// in-memory model.
Result<domain::RepairAnswer> RepairByReference(store::Store& store, std::string_view ref);

}  // namespace norvane::views
