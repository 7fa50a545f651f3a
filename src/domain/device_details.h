// What intake records about the device itself: its IMEI or serial number,
// its condition at drop-off and the warranty given on the repair. The
// rules every writer of these members shares (cuts, the fixed list of
// condition codes, the warranty bound). Pure functions; thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace norvane::domain {

inline constexpr std::size_t kMaxImeiBytes = 40;
inline constexpr std::size_t kMaxConditionNoteBytes = 500;
inline constexpr std::int64_t kMaxWarrantyDays = 365;
inline constexpr const char* kInvalidWarranty = "INVALID_WARRANTY";

// The states a device can be noted in at drop-off, in the order they are
// stored and printed.
inline constexpr std::array<std::string_view, 8> kConditionCodes{
    "SCREEN_SCRATCHED", "SCREEN_CRACKED", "BACK_CRACKED", "FRAME_DENTED",
    "NO_POWER",         "WATER_DAMAGE",   "NO_SIM_TRAY",  "NO_BATTERY_COVER"};

// The IMEI or serial as stored: trimmed, cut to 40 bytes on a character
// boundary (and trimmed again, so a cut never leaves a space at the end).
std::string cleanImei(std::string_view s);

// The condition note as stored: trimmed, cut to 500 bytes likewise.
std::string cleanConditionNote(std::string_view s);

// The known codes of `codes` (matched exactly), each once, in the order of
// kConditionCodes; unknown ones are dropped.
std::vector<std::string> cleanCondition(const std::vector<std::string>& codes);

// Whether days is a warranty a repair or the shop may carry (0 to 365).
constexpr bool warrantyInRange(std::int64_t days) { return days >= 0 && days <= kMaxWarrantyDays; }

// The search text of a query that asks for the end of an IMEI: the query
// without its white space when that is 4 or more ASCII digits, else empty.
std::string imeiTailQuery(std::string_view q);

// Whether the digits of imei (other characters skipped) end with tail.
bool imeiEndsWith(std::string_view imei, std::string_view tail);

}  // namespace norvane::domain
