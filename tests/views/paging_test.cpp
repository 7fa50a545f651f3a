// The paging rule shared by the repair list and the customer directory,
// at its edges: numbers below 1, sizes beyond the bound, pages past the
// end and products that would not fit 64 bits.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "views/paging.h"

namespace norvane::views {
namespace {

constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kBottom = std::numeric_limits<std::int64_t>::min();

TEST(Paging, PageOf) {
  struct Case {
    std::int64_t total, page, size, maxSize;
    std::int64_t number, gotSize, start, end;
  };
  const Case cases[] = {
      {10, 1, 4, 500, 1, 4, 0, 4},
      {10, 3, 4, 500, 3, 4, 8, 10},  // the last page is short
      {10, 4, 4, 500, 4, 4, 10, 10},  // past the end: no rows, the number kept
      {10, 0, 4, 500, 1, 4, 0, 4},
      {10, kBottom, kBottom, 500, 1, 25, 0, 10},
      {10, 1, 0, 500, 1, 25, 0, 10},
      {10, 1, 501, 500, 1, 500, 0, 10},
      {10, 1, 500, 500, 1, 500, 0, 10},
      {0, 1, 25, 500, 1, 25, 0, 0},
      {0, 2, 25, 500, 2, 25, 0, 0},
      {7, 2, 7, 500, 2, 7, 7, 7},
      {7, 2, 6, 500, 2, 6, 6, 7},
      {7, kTop, 500, 500, kTop, 500, 7, 7},
      {7, kTop, kTop, kNoPageSizeBound, kTop, kTop, 7, 7},
      {7, 1, kTop, kNoPageSizeBound, 1, kTop, 0, 7},  // start + size would not fit
      {kTop, 2, kTop, kNoPageSizeBound, 2, kTop, kTop, kTop},
      {kTop, 3, kTop / 2, kNoPageSizeBound, 3, kTop / 2, kTop - 1, kTop},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.total) + " rows, page " + std::to_string(c.page) + " of " +
                             std::to_string(c.size) + " up to " + std::to_string(c.maxSize);
    const Page p = pageOf(c.total, c.page, c.size, c.maxSize);
    EXPECT_EQ(p.number, c.number) << name;
    EXPECT_EQ(p.size, c.gotSize) << name;
    EXPECT_EQ(p.total, c.total) << name;
    EXPECT_EQ(p.start, c.start) << name;
    EXPECT_EQ(p.end, c.end) << name;
  }
}

TEST(Paging, ItemsAreThePagesRowsInOrder) {
  const std::vector<int> rows = {10, 11, 12, 13, 14};
  auto doubled = [](int x) { return json::Object(2 * x); };
  EXPECT_EQ(json::dump(pageItems(rows, pageOf(5, 2, 2, 500), doubled)), "[24,26]");
  EXPECT_EQ(json::dump(pageItems(rows, pageOf(5, 3, 2, 500), doubled)), "[28]");
  EXPECT_EQ(json::dump(pageItems(rows, pageOf(5, 9, 2, 500), doubled)), "[]") << "an array even when empty";
}

}  // namespace
}  // namespace norvane::views
