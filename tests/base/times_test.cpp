/*
 * Pins the ISO text of a time, in UTC to the whole second, and which spellings parse back to it.
 * Offsets are taken into account, so 10:05:07+01:00 is 09:05:07Z, and a fraction is dropped rather
 * than rounded: .999 stays in second 07.
 */
#include "base/times.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

TEST(Times, FormatAndParse) {
  const Seconds t{std::chrono::seconds{1740819907}};  // 2025-03-01T09:05:07Z
  EXPECT_EQ(formatISO(t), "2025-03-01T09:05:07Z");
  struct Case {
    const char* text;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {"2025-03-01T09:05:07Z", 1740819907},
      {"2025-03-01T09:05:07.999Z", 1740819907},
      {"2025-03-01T10:05:07+01:00", 1740819907},
      {"2025-03-01T08:05:07-01:00", 1740819907},
      {"2025-03-01t09:05:07z", 1740819907},
      {"2025-02-29T09:05:07Z", std::nullopt},
      {"2024-02-29T00:00:00Z", 1709164800},
      {"2025-03-01 09:05:07Z", std::nullopt},
      {"2025-03-01T09:05:07", std::nullopt},
      {"2025-03-01T24:00:00Z", std::nullopt},
      {"2025-3-01T09:05:07Z", std::nullopt},
      {"2025-03-01T09:05:07.Z", std::nullopt},
      {"2025-03-01T09:05:07Zjunk", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = parseISO(c.text);
    // Stops on a mismatch, so want holds a value wherever it is read below.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->time_since_epoch().count(), *c.want) << c.text;
    }
  }
  // Twenty characters is the length of 2025-03-01T09:05:07Z, with no fraction.
  EXPECT_EQ(nowISO().size(), 20u);
  EXPECT_TRUE(parseISO(nowISO()));
}

}  // namespace
}  // namespace norvane
