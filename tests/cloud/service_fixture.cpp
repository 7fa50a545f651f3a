#include "cloud/service_fixture.h"

#include "cloud/utc_time.h"

namespace norvane::cloud::testing {

void CloudService::SetUp() {
  PostgresTest::SetUp();
  if (HasFatalFailure()) return;
  clock_ = parseUtc("2026-03-01T09:00:00Z")->time_since_epoch().count();
  service = openService();
  auto m = service->Migrate();
  ASSERT_TRUE(m) << m.error().text;
}

void CloudService::TearDown() {
  service.reset();
  PostgresTest::TearDown();
}

std::unique_ptr<Service> CloudService::openService(int poolSize) {
  return Service::Open(conninfo(), poolSize, ServiceOptions{.now = [this] { return now(); }, .log = {}});
}

std::string CloudService::makeShop(const std::string& email, const std::string& name) {
  auto account = service->CreateAccount(email, "correct horse");
  EXPECT_TRUE(account || account.error().text == "ACCOUNT_EXISTS") << account.error().text;
  auto shop = service->CreateShop(email, name);
  EXPECT_TRUE(shop) << shop.error().text;
  return shop.value_or("");
}

std::string CloudService::makeCode(const std::string& shop) {
  auto code = service->MakePairingCode(shop);
  EXPECT_TRUE(code) << code.error().text;
  return code.value_or("");
}

std::string CloudService::pairBody(const std::string& code, const std::string& fingerprint) {
  json::Object o;
  o["code"] = code;
  o["fingerprint"] = fingerprint;
  o["deviceName"] = "CAISSE-1";
  o["os"] = "Windows 10 Pro";
  o["appVersion"] = "1.0.0";
  return json::dump(o);
}

Paired CloudService::pairDevice(const std::string& shop, const std::string& fingerprint) {
  const Answer a = service->Pair(pairBody(makeCode(shop), fingerprint), "192.0.2.10");
  const json::Value v = bodyOf(a);
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_TRUE(v.is_object() && v.value("ok", false)) << a.body;
  Paired p;
  p.shop = shop;
  p.fingerprint = fingerprint;
  if (v.is_object() && v.contains("token") && v["token"].is_string()) p.token = v["token"].get<std::string>();
  return p;
}

}  // namespace norvane::cloud::testing
