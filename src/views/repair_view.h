// The form in which every API reply carries a repair: the stored record
// reshaped for the interface, with the customer and the shop nested and the
// money figures added. Pure: the shop's identity comes with the record.
#pragma once

#include "json/codec.h"
#include "store/repair_answer.h"
#include "store/repair_record.h"
#include "store/store_identity.h"

namespace norvane::views {

// The view of a repair with the shop's identity (a list reads it once).
json::Object present(const store::Repair& r, const store::ShopIdentity& shop);

// The view of what a repair operation answered, with "unlockCode" last
// when the answer carries one (only reading one repair does).
json::Object present(const store::RepairAnswer& a);

}  // namespace norvane::views
