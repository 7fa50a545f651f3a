// The form in which every API reply carries a repair: the stored record
// reshaped for the interface, with the customer and the shop nested and the
// money figures added. Called under the store lock by the operation that
// has just read or written the repair.
#pragma once

#include "json/codec.h"
#include "store/repair_record.h"
#include "store/store_identity.h"

namespace norvane::views {

// The view, reading the shop's name and phone through storeIdentity.
json::Object present(const store::Repair& r);

// The view with the shop identity already read (a list reads it once).
json::Object present(const store::Repair& r, const store::ShopIdentity& shop);

}  // namespace norvane::views
