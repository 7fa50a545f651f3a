/*
 * Checks how the cloud address and token are taken from the environment, with one table of cases
 * per function. The trimming of trailing slashes is tested alone first, then through the two
 * functions that read NORVANE_SERVER. Those differ when the variable is unset or empty:
 * cloudBaseURL falls back to the default address, while cloudEnvironment leaves the server empty.
 */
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
  // Each trailing slash goes, not just one, and the slash before "base" stays. Text made of
  // slashes alone shrinks to nothing.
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
    // nullopt stands for a variable that is not set, as distinct from one set to the empty string.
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
    // Built inside the loop so that each override lasts for one case.
    testing::EnvOverride env({{"NORVANE_SERVER", c.env}});
    EXPECT_EQ(cloudBaseURL(), c.want) << c.env.value_or("(unset)");
  }
}

// Both variables, read once by Bootstrap for the one account the worker
// and the server share: an empty one counts as unset.
TEST(CloudURL, TheEnvironmentsAccount) {
  struct Case {
    std::optional<std::string> server, token;
    const char* wantServer;
    const char* wantToken;
    bool any;
  };
  // "///" is set but trims to an empty server, so any() is false, just as when nothing is set. A
  // server or a token alone is enough to make it true.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "", "", false},
      {std::string(""), std::string(""), "", "", false},
      {std::string("http://127.0.0.1:8088/sync//"), std::nullopt, "http://127.0.0.1:8088/sync", "", true},
      {std::nullopt, std::string("tok-1"), "", "tok-1", true},
      {std::string("https://cloud.example/"), std::string("tok-2"), "https://cloud.example", "tok-2", true},
      {std::string("///"), std::nullopt, "", "", false},
  };
  for (const Case& c : cases) {
    testing::EnvOverride env({{"NORVANE_SERVER", c.server}, {"NORVANE_TOKEN", c.token}});
    const sync::CloudEnvironment e = cloudEnvironment();
    EXPECT_EQ(e.server, c.wantServer) << c.server.value_or("(unset)");
    EXPECT_EQ(e.token, c.wantToken) << c.token.value_or("(unset)");
    EXPECT_EQ(e.any(), c.any) << c.server.value_or("(unset)") << " " << c.token.value_or("(unset)");
  }
}

}  // namespace
}  // namespace norvane::app
