// Recording that the customer was told about their repair, from the shop's
// own WhatsApp or SMS program (the program sends nothing itself).
#pragma once

#include <string>

#include "base/error.h"
#include "store/repair_answer.h"
#include "store/store.h"

namespace norvane::store {

// Adds a history event that names the channel (its status stays as it is,
// before and after), sets "notifiedAt" to the action's time (actionTime of
// at) and saves, under the lock. channel is "whatsapp" or "sms". Errors:
// "INVALID_CHANNEL" (checked first; nothing read or saved),
// "REPAIR_NOT_FOUND", "RANDOM_SOURCE_FAILED", or the database's.
Result<RepairAnswer> MarkNotified(Store& store, const std::string& id, const std::string& channel,
                                  const std::string& at);

}  // namespace norvane::store
