// A migrated cloud service on a database of the test's own, with a clock
// the test moves, and the steps most tests start from: an account with a
// shop, a pairing code, a paired PC.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "cloud/service.h"
#include "json/codec.h"
#include "support/postgres.h"

namespace norvane::cloud::testing {

// The answer's body as JSON (null when it is not one value).
inline json::Value bodyOf(const Answer& a) {
  auto v = json::parseWhole(a.body);
  return v ? *v : json::Value();
}

// The {"ok":false,"error":...} code of an answer, "" when ok.
inline std::string errorOf(const Answer& a) {
  const json::Value v = bodyOf(a);
  if (!v.is_object() || !v.contains("error") || !v["error"].is_string()) return "<no error member: " + a.body + ">";
  return v["error"].get<std::string>();
}

struct Paired {
  std::string shop, token, fingerprint;
};

class CloudService : public norvane::testing::PostgresTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A service of its own on this test's database (a second instance).
  std::unique_ptr<Service> openService(int poolSize = 4);
  // The fixture's clock: starts at 2026-03-01T09:00:00Z.
  std::chrono::system_clock::time_point now() const {
    return std::chrono::system_clock::time_point(std::chrono::microseconds(clock_.load()));
  }
  void advance(std::chrono::microseconds by) { clock_ += by.count(); }

  // An account (password "correct horse") and a shop of it: the shop's id.
  std::string makeShop(const std::string& email = "owner@example.com", const std::string& name = "Atelier Centre");
  std::string makeCode(const std::string& shop);
  // The pair body for code and fingerprint.
  static std::string pairBody(const std::string& code, const std::string& fingerprint);
  // Pairs a PC with shop (a new code each time).
  Paired pairDevice(const std::string& shop, const std::string& fingerprint = std::string(64, 'f'));

  std::unique_ptr<Service> service;

 private:
  std::atomic<long long> clock_{0};
};

}  // namespace norvane::cloud::testing
