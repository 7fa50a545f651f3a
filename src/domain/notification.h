// Recording that the customer was told about their repair, from the shop's
// own WhatsApp or SMS program (the program sends nothing itself).
#pragma once

#include <chrono>
#include <string>

#include "base/error.h"
#include "domain/repair_answer.h"
#include "store/store.h"

namespace norvane::domain {

// Telling again on the same channel within this gap of an earlier telling
// adds no history event: a record keeps one event per channel per hour.
inline constexpr std::chrono::hours kNotifiedEventGap{1};

// Who was told how: the channel ("whatsapp" or "sms") and the client's
// time of the action.
struct NotifiedInput {
  std::string Channel = {};
  std::string At = {};
};

// Records that the customer was told on Channel at the action's time
// (actionTime of At), under the lock: a history event
// that names the channel (its status stays as it is, before and after),
// unless the history already holds one for that channel less than
// kNotifiedEventGap before or after that time; and "notifiedAt" becomes
// that time unless it is already later. Saves only what changed (nothing
// when neither did). Errors: "INVALID_CHANNEL" (checked first; nothing read
// or saved), "REPAIR_NOT_FOUND", "RANDOM_SOURCE_FAILED", or the
// database's.
Result<RepairAnswer> MarkNotified(store::Store& store, const std::string& id, const NotifiedInput& in);

}  // namespace norvane::domain
