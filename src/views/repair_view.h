// The form in which every API reply carries a repair: the stored record
// reshaped for the interface, with the customer and the shop nested and the
// money figures added. Pure: the shop's identity comes with the record.
#pragma once

#include "json/codec.h"
#include "domain/repair_answer.h"
#include "domain/repair_record.h"
#include "domain/store_identity.h"

namespace norvane::views {

// The view of a repair with the shop's identity (a list reads it once).
json::Object present(const domain::Repair& r, const domain::ShopIdentity& shop);

// The view of what a repair operation answered, with "unlockCode" last
// when the answer carries one (only reading one repair does).
json::Object present(const domain::RepairAnswer& a);

}  // namespace norvane::views
