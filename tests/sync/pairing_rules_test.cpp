// What a user types on the settings card or the first-run screen, judged
// before anything is sent: the pairing code and the service's address.
#include "sync/pairing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace norvane::sync {
namespace {

TEST(PairingCode, SpacesDashesAndLowerCaseReadAsTheSameCodeAndNothingElseIsOne) {
  const struct {
    std::string typed;
    std::optional<std::string> want;
  } cases[] = {
      {"ABCD2345", "ABCD2345"},
      {"abcd2345", "ABCD2345"},
      {"AbCd-2345", "ABCD2345"},
      {" abcd 2345 ", "ABCD2345"},
      {"ab-cd 23-45", "ABCD2345"},
      {"\tWXYZ\t6789", "WXYZ6789"},
      {"HJKMNPQR", "HJKMNPQR"},
      {"ABCD234", std::nullopt},     // seven
      {"ABCD23456", std::nullopt},   // nine
      {"ABCD2340", std::nullopt},    // zero
      {"ABCD2341", std::nullopt},    // one
      {"ABCDO345", std::nullopt},    // letter O
      {"ABCDI345", std::nullopt},    // I
      {"ABCDL345", std::nullopt},    // L
      {"abcdl345", std::nullopt},    // l, which upper-cases to L
      {"ABCD_345", std::nullopt},
      {"ABCD.2345", std::nullopt},
      {"ABCD\n2345", std::nullopt},  // a line break is not a space typed in the box
      {"ÉBCD2345", std::nullopt},
      {"ABCD2345\xC3", std::nullopt},
      {"--------", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizePairingCode(c.typed), c.want) << "[" << c.typed << "]";
}

TEST(ServiceAddress, HttpsToAnyServerOrClearTextToThisComputerOnly) {
  const struct {
    std::string typed;
    std::optional<std::string> want;  // nullopt: ADDRESS_INVALID
  } cases[] = {
      {"https://cloud.norvane-software.dz", "https://cloud.norvane-software.dz"},
      {"https://cloud.norvane-software.dz/", "https://cloud.norvane-software.dz"},
      {"  https://cloud.example:8443/base//  ", "https://cloud.example:8443/base"},
      {"HTTPS://Cloud.Example", "HTTPS://Cloud.Example"},
      {"https://203.0.113.7", "https://203.0.113.7"},
      {"https://[2001:db8::1]:443", "https://[2001:db8::1]:443"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://localhost:5000/", "http://localhost:5000"},
      {"http://[::1]:8080", "http://[::1]:8080"},
      {"http://cloud.norvane-software.dz", std::nullopt},
      {"http://192.168.1.10:8080", std::nullopt},
      {"http://127.0.0.1.attacker.example", std::nullopt},
      {"cloud.norvane-software.dz", std::nullopt},
      {"ftp://cloud.example", std::nullopt},
      {"https://", std::nullopt},
      {"https:///path", std::nullopt},
      {"https://user:pass@cloud.example", std::nullopt},
      {"https://cloud.example?x=1", std::nullopt},
      {"https://cloud.example/base?x=1", std::nullopt},
      {"https://cloud.example#part", std::nullopt},
      {"https://cloud.example/base#part", std::nullopt},
      {"https://cloud example", std::nullopt},
      {"https://cloud.example:0", std::nullopt},
      {"https://cloud.example:65536", std::nullopt},
      {"https://cloud.example\r\nHost: x", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    const Result<std::string> got = checkServiceAddress(c.typed);
    if (c.want) {
      ASSERT_TRUE(got) << "[" << c.typed << "] refused: " << addressProblem(c.typed);
      EXPECT_EQ(*got, *c.want) << "[" << c.typed << "]";
      EXPECT_EQ(addressProblem(c.typed), "") << "[" << c.typed << "]";
    } else {
      ASSERT_FALSE(got) << "[" << c.typed << "] taken as " << *got;
      EXPECT_EQ(got.error().text, "ADDRESS_INVALID");
      EXPECT_NE(addressProblem(c.typed), "") << "[" << c.typed << "] needs a reason in words";
    }
  }
}

TEST(ServiceAddress, TheReasonSaysWhatToChange) {
  EXPECT_NE(addressProblem("http://cloud.example").find("https://"), std::string::npos);
  EXPECT_NE(addressProblem("cloud.example").find("https://"), std::string::npos);
  EXPECT_NE(addressProblem("https://cloud.example?x").find("query"), std::string::npos);
}

}  // namespace
}  // namespace norvane::sync
