// Request bodies read into the inputs of the repair operations and of the
// profile change: the codec's member rules (names matched exactly first,
// else ignoring letter case; a member of the wrong type reads as absent; a
// body that cannot be decoded reads as the empty record). Pure functions;
// thread-safe; no store is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "json/codec.h"
#include "domain/editing.h"
#include "domain/intake.h"
#include "domain/notification.h"
#include "domain/payments.h"
#include "domain/status_workflow.h"

namespace norvane::server {

// What a body says of its member "warrantyDays": given is false when the
// member is absent or not a number; given with no days for JSON null
// (follow the shop's warranty); else the days. A number that is not a
// whole 0 to 365 is "INVALID_WARRANTY".
struct WarrantyChoice {
  bool given = false;
  std::optional<std::int64_t> days;
};
Result<WarrantyChoice> warrantyChoiceIn(const json::Reader& body);

// POST "repairs". A refused warranty is carried as WarrantyInvalid, for
// the intake to refuse in its order of checks.
domain::CreateRepairInput createRepairInputFrom(const json::Reader& body);

// PATCH "repairs/{id}": the body must be one JSON object as a whole,
// anything else is the empty edit. A member named exactly "price" whose
// value is null asks to clear the price (as does "clearPrice": true).
domain::UpdateRepairInput updateRepairInputFrom(std::string_view body);

// POST "repairs/{id}/status" {"status", "note", "reason", "at"}.
domain::StatusChangeInput statusChangeInputFrom(const json::Reader& body);
// POST "repairs/{id}/costs" {"type", "label", "amount"}.
domain::CostInput costInputFrom(const json::Reader& body);
// POST "repairs/{id}/payments" {"amount", "method", "note", "at"}.
domain::PaymentInput paymentInputFrom(const json::Reader& body);
// POST "repairs/{id}/paid" {"paid", "at"}.
domain::PaidInput paidInputFrom(const json::Reader& body);
// POST "repairs/{id}/notified" {"channel", "at"}.
domain::NotifiedInput notifiedInputFrom(const json::Reader& body);

}  // namespace norvane::server
