// Money lines of a repair: payments received and costs paid. Each operation
// holds the store lock for its whole run and answers the saved repair.
// Errors are tested in order: "REPAIR_NOT_FOUND", then the payment lock
// ("PAYMENT_LOCKED"), then the pick-up rule, then the money bound
// ("INVALID_AMOUNT", domain/money.h: an amount given beyond it, or a line
// that would leave the total paid or a cost total beyond it); a refused
// operation stores nothing.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "domain/repair_answer.h"
#include "store/store.h"

namespace norvane::domain {

// Every operation that adds a line fails with "RANDOM_SOURCE_FAILED" when
// no identifier can be drawn for it, and then saves nothing.

// The lines asked for, named member by member like StatusChangeInput. At
// is the client's time of the action (actionTime).
struct PaidInput {
  std::int64_t Paid = 0;  // the total paid wanted
  std::string At = {};
};
struct PaymentInput {
  std::int64_t Amount = 0;
  std::string Method = {};
  std::string Note = {};
  std::string At = {};
};
struct CostInput {
  std::string Type = {};
  std::string Label = {};
  std::int64_t Amount = 0;
};

// Brings the total paid to Paid (at least 0, at most a set price) with a
// "Versement" or "Correction" line. "CANNOT_REDUCE_AFTER_PICKUP" when a
// picked-up repair would be lowered. Saves even when nothing changes.
Result<RepairAnswer> SetPaid(store::Store& store, const std::string& id, const PaidInput& in);

// Adds a payment (any amount within the bound, a negative one corrects;
// method "CASH" when empty; note as given).
Result<RepairAnswer> AddPayment(store::Store& store, const std::string& id, const PaymentInput& in);

// Pays what is still owed with a "Solde" line, reading and paying under one
// holding of the lock. "PRICE_REQUIRED" without a price; with nothing owed
// the repair is returned unchanged and nothing is saved; "INVALID_AMOUNT"
// when the total paid would leave the money bound (a price from before it).
Result<RepairAnswer> PayBalance(store::Store& store, const std::string& id);

// Drops the payment lines with that id (none is not an error). Only a
// total paid that no longer fits 64 bits (older records) is refused.
Result<RepairAnswer> RemovePayment(store::Store& store, const std::string& id, const std::string& paymentId);

// Adds a cost line: type "OTHER" when given exactly, else "PART".
Result<RepairAnswer> AddCost(store::Store& store, const std::string& id, const CostInput& in);

// Drops the cost lines with that id (none is not an error).
Result<RepairAnswer> RemoveCost(store::Store& store, const std::string& id, const std::string& costId);

}  // namespace norvane::domain
