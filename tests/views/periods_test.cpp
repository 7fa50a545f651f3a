/*
 * Pins how period names and custom dates become UTC windows cut at the shop's midnight. A name,
 * two dates and a fixed clock go through resolvePeriod, and the resulting bounds, day count and
 * key are compared as text or numbers. previousRange then takes such a window and gives the one
 * before it, while resolveBoundedPeriod and checkPeriodLength are held to the same verdict on long
 * custom ranges. The clock is passed in, so no result depends on the day of the run.
 */
#include "views/periods.h"

#include <gtest/gtest.h>

namespace norvane::views {
namespace {

// The parse result is dereferenced unchecked, so a literal passed here has to be a readable stamp.
Seconds at(const char* iso) { return *parseISO(iso); }

TEST(Periods, TheShopZoneIsAlgiers) {
  EXPECT_EQ(kShopZone.name, "Africa/Algiers");
  EXPECT_EQ(kShopZone.offsetSeconds, 3600);
}

TEST(Periods, DaysOfTheShopZone) {
  // 23:30 UTC is already 00:30 of the next day in the shop.
  EXPECT_EQ(localDateKey(at("2025-03-01T23:30:00Z")), "2025-03-02");
  // Shop midnight of 2 March is 23:00 UTC on 1 March, so the day starts half an hour before this
  // instant, not at 00:00 UTC.
  EXPECT_EQ(startOfLocalDay(at("2025-03-01T23:30:00Z")), at("2025-03-01T23:00:00Z"));
  EXPECT_EQ(localDateKey(at("2025-03-01T22:59:59Z")), "2025-03-01");
  EXPECT_EQ(formatShopTime(at("2025-03-01T23:00:00Z")), "2025-03-02T00:00:00+01:00");
}

TEST(Periods, Windows) {
  const Seconds monday = at("2025-03-03T10:00:00Z");  // a Monday
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    Seconds now;
    const char* wantFrom;
    const char* wantTo;
    std::int64_t days;
    const char* key;
  };
  // A window includes its last day: on Sunday the 9th, "week" runs from Monday the 3rd and counts
  // 7. A reversed range gives From equal to To yet still counts 1 day. A date that can't be read
  // exactly, such as 2025-1-10 or 30 February, falls back to today's window with the key "custom"
  // kept, and names are case-sensitive, so "LAST7" does the same under its own key.
  const Case cases[] = {
      {"", "", "", monday, "2025-03-02T23:00:00Z", "2025-03-03T23:00:00Z", 1, "today"},
      {"today", "", "", at("2025-03-01T23:30:00Z"), "2025-03-01T23:00:00Z", "2025-03-02T23:00:00Z", 1, "today"},
      {"yesterday", "", "", monday, "2025-03-01T23:00:00Z", "2025-03-02T23:00:00Z", 1, "yesterday"},
      {"week", "", "", monday, "2025-03-02T23:00:00Z", "2025-03-03T23:00:00Z", 1, "week"},
      {"week", "", "", at("2025-03-09T12:00:00Z"), "2025-03-02T23:00:00Z", "2025-03-09T23:00:00Z", 7, "week"},
      {"last7", "", "", monday, "2025-02-24T23:00:00Z", "2025-03-03T23:00:00Z", 7, "last7"},
      {"last30", "", "", monday, "2025-02-01T23:00:00Z", "2025-03-03T23:00:00Z", 30, "last30"},
      {"month", "", "", monday, "2025-02-28T23:00:00Z", "2025-03-03T23:00:00Z", 3, "month"},
      {"month", "", "", at("2025-03-01T05:00:00Z"), "2025-02-28T23:00:00Z", "2025-03-01T23:00:00Z", 1, "month"},
      {"all", "", "", monday, "1999-12-31T23:00:00Z", "2025-03-03T23:00:00Z", 9194, "all"},
      {"custom", "2025-01-10", "2025-01-12", monday, "2025-01-09T23:00:00Z", "2025-01-12T23:00:00Z", 3, "custom"},
      {"custom", "2025-01-10", "2025-01-10", monday, "2025-01-09T23:00:00Z", "2025-01-10T23:00:00Z", 1, "custom"},
      {"custom", "2025-01-11", "2025-01-10", monday, "2025-01-10T23:00:00Z", "2025-01-10T23:00:00Z", 1, "custom"},
      {"custom", "2025-02-30", "2025-03-01", monday, "2025-03-02T23:00:00Z", "2025-03-03T23:00:00Z", 1, "custom"},
      {"custom", "2025-1-10", "2025-01-12", monday, "2025-03-02T23:00:00Z", "2025-03-03T23:00:00Z", 1, "custom"},
      {"custom", " 2025-01-10", "2025-01-12", monday, "2025-03-02T23:00:00Z", "2025-03-03T23:00:00Z", 1, "custom"},
      {"LAST7", "", "", monday, "2025-03-02T23:00:00Z", "2025-03-03T23:00:00Z", 1, "LAST7"},
      {"Week", "", "", monday, "2025-03-02T23:00:00Z", "2025-03-03T23:00:00Z", 1, "Week"},
  };
  for (const Case& c : cases) {
    const Period p = resolvePeriod(c.name, c.from, c.to, c.now);
    EXPECT_EQ(formatISO(p.From), c.wantFrom) << c.name << " " << c.from;
    EXPECT_EQ(formatISO(p.To), c.wantTo) << c.name << " " << c.from;
    EXPECT_EQ(p.Days, c.days) << c.name << " " << c.from;
    EXPECT_EQ(p.Key, c.key) << c.name;
  }
}

TEST(Periods, PreviousRange) {
  const Seconds monday = at("2025-03-03T10:00:00Z");
  Period last7 = previousRange(resolvePeriod("last7", "", "", monday));
  EXPECT_EQ(formatISO(last7.From), "2025-02-17T23:00:00Z");
  EXPECT_EQ(formatISO(last7.To), "2025-02-24T23:00:00Z");
  EXPECT_EQ(last7.Days, 7);
  Period all = previousRange(resolvePeriod("all", "", "", monday));
  EXPECT_EQ(formatISO(all.To), "1999-12-31T23:00:00Z");
  Period month = previousRange(resolvePeriod("month", "", "", monday));
  // 1 to 3 March is three days, so the range before starts on 26 February in the shop, 23:00 UTC
  // on the 25th.
  EXPECT_EQ(formatISO(month.From), "2025-02-25T23:00:00Z") << "same length, not the calendar month";
}

TEST(Periods, CustomPeriodsAreAtMostAYear) {
  const Seconds monday = at("2025-03-03T10:00:00Z");
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    bool refused;
    std::int64_t days;  // when answered
  };
  // The bound is 366 days with both ends counted: 2024-01-01 to 2025-01-01 makes 367 and is
  // refused. It is measured on the resolved window, so a range that collapses to one day passes
  // however far apart its dates are.
  const Case cases[] = {
      {"custom", "2024-01-01", "2024-12-31", false, 366},  // a leap year, whole
      {"custom", "2025-01-01", "2026-01-01", false, 366},  // a common year and a day
      {"custom", "2024-03-01", "2025-02-28", false, 365},
      {"custom", "2024-01-01", "2025-01-01", true, 0},
      {"custom", "2025-01-01", "2026-01-02", true, 0},
      {"custom", "0000-01-01", "9999-12-31", true, 0},
      {"custom", "1970-01-01", "2025-03-03", true, 0},
      {"custom", "9999-12-31", "0000-01-01", false, 1},  // reversed: an empty window
      {"custom", "0000-01-01", "9999-02-30", false, 1},  // a day that does not exist: today's window
      {"custom", "", "", false, 1},
      {"all", "0000-01-01", "9999-12-31", false, 9194},  // the fixed names are not bounded
      {"CUSTOM", "0000-01-01", "9999-12-31", false, 1},
      {"", "0000-01-01", "9999-12-31", false, 1},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.name) + " " + c.from + " " + c.to;
    const auto p = resolveBoundedPeriod(c.name, c.from, c.to, monday);
    // The check on an already resolved window must agree with the call that does both.
    const Status checked = checkPeriodLength(resolvePeriod(c.name, c.from, c.to, monday));
    EXPECT_EQ(checked.has_value(), p.has_value()) << label;
    if (c.refused) {
      ASSERT_FALSE(p) << label;
      EXPECT_EQ(p.error().text, "PERIOD_TOO_LONG") << label;
    } else {
      ASSERT_TRUE(p) << label << ": " << p.error().text;
      EXPECT_EQ(p->Days, c.days) << label;
    }
  }
}

}  // namespace
}  // namespace norvane::views
