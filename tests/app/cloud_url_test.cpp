#include "app/cloud_url.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/env_override.h"

namespace norvane::app {
namespace {

TEST(CloudURL, TrimRightSlash) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"https://cloud.example", "https://cloud.example"},
      {"https://cloud.example/", "https://cloud.example"},
      {"https://cloud.example///", "https://cloud.example"},
      {"http://127.0.0.1:8080/base/", "http://127.0.0.1:8080/base"},
      {"///", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trimRightSlash(c.in), c.want) << c.in;
}

// Read afresh at each call: Bootstrap reads it once and the sync client
// keeps that copy.
TEST(CloudURL, ComesFromTheEnvironment) {
  struct Case {
    std::optional<std::string> env;
    const char* want;
  };
  const Case cases[] = {
      {std::nullopt, kDefaultCloudBaseURL},
      {std::string(""), kDefaultCloudBaseURL},
      {std::string("http://127.0.0.1:8088/sync//"), "http://127.0.0.1:8088/sync"},
      {std::string("https://cloud.example"), "https://cloud.example"},
  };
  for (const Case& c : cases) {
    testing::EnvOverride env({{"NORVANE_SERVER", c.env}});
    EXPECT_EQ(cloudBaseURL(), c.want) << c.env.value_or("(unset)");
  }
}

}  // namespace
}  // namespace norvane::app
