// A PC's push (POST /api/software/sync), read and checked before any of it
// is stored: the envelope, which is refused whole when it is wrong, and its
// items, each either fit to store or set aside with its reason. Pure
// functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "cloud/utc_time.h"
#include "json/codec.h"

namespace norvane::cloud {

// An item fit to store, with the columns the console filters on taken out
// of a repair (absent for the settings, and where the repair has no such
// value of the right type).
struct PushItem {
  std::string kind;     // "repair" or "settings"
  std::string localId;  // 24 lowercase hexadecimal digits, or "main"
  Micros at{};
  bool deleted = false;
  json::Value data;  // an object
  std::optional<std::string> ref, status, customerPhone, customerName, technician;  // each at most 200 bytes
  std::optional<std::int64_t> price, paid;
  std::optional<Micros> createdAt, updatedAt;
};

// An item that can never be stored, kept aside: why, what it names itself
// (when those are texts a database can hold, cut to 64 bytes), and the item
// as JSON text.
struct SetAside {
  std::string reason;
  std::optional<std::string> kind, localId;
  std::string item;
};

struct Push {
  std::string token, fingerprint;
  // The PC's own texts when they are fit to store (text of at most 256
  // bytes without control characters), else absent.
  std::optional<std::string> deviceName, os, appVersion;
  // One per (kind, local id), the newest "at" of the push (the later of
  // two equal), in (kind, local id) order.
  std::vector<PushItem> items;
  std::vector<SetAside> setAside;
  std::size_t accepted = 0;  // items fit to store, repeats included
};

// Reasons an item is set aside.
inline constexpr std::string_view kItemNotObject = "ITEM_NOT_OBJECT";
inline constexpr std::string_view kKindUnknown = "KIND_UNKNOWN";
inline constexpr std::string_view kLocalIdInvalid = "LOCAL_ID_INVALID";
inline constexpr std::string_view kDataNotObject = "DATA_NOT_OBJECT";
inline constexpr std::string_view kAtInvalid = "AT_INVALID";
inline constexpr std::string_view kDeletedInvalid = "DELETED_INVALID";
inline constexpr std::string_view kDataHoldsNul = "DATA_HOLDS_NUL";  // PostgreSQL's jsonb cannot

// Whether id is a local id of kind: 24 lowercase hexadecimal digits for a
// "repair", "main" for the "settings"; false for any other kind.
bool validLocalId(std::string_view kind, std::string_view id);

// Reads a push body. Refusals of the whole envelope: BAD_REQUEST (not one
// JSON object, "items" missing or not an array, "fingerprint" present but
// not text), TOKEN_MISSING (no token text, or an empty one),
// TOO_MANY_ITEMS (more than kMaxItems). Members are found as the codec
// finds them (exact name, else without regard to case).
Result<Push> readPush(std::string_view body);

// Checks one item: fit to store, or the reason it is not.
std::variant<PushItem, SetAside> checkItem(json::Value& item);

}  // namespace norvane::cloud
