// The warranty the repair view shows: the pickup's shop day plus the days,
// and whether today is still covered.
#include "views/warranty.h"

#include <gtest/gtest.h>

namespace norvane::views {
namespace {

// Dereferences the parse result unchecked, so the strings given to it must be valid times; the
// unparsable case goes in pickedUp, which reaches warrantyOf as text.
Seconds at(const char* iso) { return *parseISO(iso); }

// The shop's clock is one hour ahead of UTC in the winter rows. A pickup at 23:30Z on 10 January
// falls on the 11th there, so one day of warranty ends on the 12th, and cover for 9 February stops
// at 23:00Z.
TEST(Warranty, CountedInShopDaysFromThePickup) {
  struct Case {
    const char* name;
    const char* pickedUp;
    // Left empty, the repair falls back to the shop's days. A value that is set replaces them, 0
    // included: 7 beats 30, and 0 gives no end date.
    std::optional<std::int64_t> own;
    std::int64_t shop;
    const char* now;
    std::optional<std::string> until;
    bool under;
  };
  const Case cases[] = {
      {"the shop's 30 days", "2026-01-10T09:00:00Z", std::nullopt, 30, "2026-01-20T12:00:00Z", "2026-02-09", true},
      {"the last day is covered to its end", "2026-01-10T09:00:00Z", std::nullopt, 30, "2026-02-09T22:59:59Z",
       "2026-02-09", true},
      {"the next shop day is not", "2026-01-10T09:00:00Z", std::nullopt, 30, "2026-02-09T23:00:00Z", "2026-02-09",
       false},
      {"a late pickup counts on the shop's day", "2026-01-10T23:30:00Z", std::nullopt, 1, "2026-01-12T10:00:00Z",
       "2026-01-12", true},
      {"the repair's own days win", "2026-01-10T09:00:00Z", 7, 30, "2026-01-20T12:00:00Z", "2026-01-17", false},
      {"its own 0 means none", "2026-01-10T09:00:00Z", 0, 30, "2026-01-11T12:00:00Z", std::nullopt, false},
      {"the shop gives none", "2026-01-10T09:00:00Z", std::nullopt, 0, "2026-01-11T12:00:00Z", std::nullopt, false},
      {"not picked up", "", 90, 30, "2026-01-11T12:00:00Z", std::nullopt, false},
      {"a pickup time that does not parse", "hier", std::nullopt, 30, "2026-01-11T12:00:00Z", std::nullopt, false},
      {"365 days across a leap day", "2027-12-31T12:00:00Z", 365, 0, "2028-06-01T12:00:00Z", "2028-12-30", true},
  };
  for (const Case& c : cases) {
    domain::Repair r;
    r.PickedUpAt = c.pickedUp;
    r.WarrantyDays = c.own;
    const Warranty w = warrantyOf(r, c.shop, at(c.now));
    EXPECT_EQ(w.until, c.until) << c.name;
    EXPECT_EQ(w.under, c.under) << c.name;
  }
}

}  // namespace
}  // namespace norvane::views
