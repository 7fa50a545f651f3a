// What a repair operation answers with: the record as the operation left
// it, and the shop's name and phone read in the same holding of the lock,
// so the two agree. views::present gives the interface's form of it.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "domain/repair_record.h"
#include "store/store.h"
#include "domain/store_identity.h"

namespace norvane::domain {

struct RepairAnswer {
  Repair repair;
  ShopIdentity shop;
  // Set only by GetRepair: no other answer carries the customer's secret.
  std::optional<std::string> unlockCode;
};

// The answer for r, reading the shop identity under held.
inline RepairAnswer answerWith(const store::Store::Held& held, Repair r) { return RepairAnswer{std::move(r), shopIdentity(held), std::nullopt}; }

}  // namespace norvane::domain
