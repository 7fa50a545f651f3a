/*
 * Pins the status lists to one another: "workshop" is the open statuses followed by COMPLETED, and
 * "all" is an empty list.
 */
#include "store/status_workflow.h"

#include <gtest/gtest.h>

namespace norvane::store {
namespace {

TEST(StatusGroups, FixedValues) {
  auto workshop = kStatusFilters.at("workshop");
  auto open = kOpenStatuses;
  open.push_back("COMPLETED");
  EXPECT_EQ(workshop, open);
  EXPECT_EQ(kStatusFilters.at("open"), kOpenStatuses);
  EXPECT_TRUE(kStatusFilters.at("all").empty());
}

}  // namespace
}  // namespace norvane::store
