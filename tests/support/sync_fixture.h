// A sync worker on a fresh store, pointed at a fake cloud on loopback.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "store/outbox.h"
#include "domain/repair_record.h"
#include "domain/repairs.h"
#include "store/store.h"
#include "support/db_helpers.h"
#include "support/env_override.h"
#include "support/eventually.h"
#include "support/fake_cloud.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"
#include "sync/cloud_account.h"
#include "sync/cloud_client.h"
#include "sync/syncer.h"
#include "sync/wake_queue.h"
#include "domain/open_shop.h"

namespace norvane::synctest {

using namespace std::chrono_literals;
using nlohmann::ordered_json;

inline const std::string kToken = "tok-3c8e1f0a9b7d";
inline const std::string kFingerprint(64, 'f');

inline void setToken(store::Store& store, const std::string& token) {
  store::Store::Held held = store.lock();
  ASSERT_TRUE(store.kvSet(held, "cloudToken", token));
}

// Saves n new repairs, each queued for the cloud. Returns their ids.
inline std::vector<std::string> addRepairs(store::Store& store, int n) {
  std::vector<std::string> ids;
  store::Store::Held held = store.lock();
  for (int i = 0; i < n; ++i) {
    domain::Repair r;
    r.ID = domain::newID().value();
    r.Reference = "TR-" + std::to_string(1000 + i);
    r.DeviceModel = "Galaxy A" + std::to_string(i % 60);
    r.Issue = "Ecran";
    r.Status = "DEPOSITED";
    r.PaymentStatus = "UNPAID";
    r.CreatedAt = r.StatusChangedAt = nowISO();
    EXPECT_TRUE(domain::save(held, r));
    ids.push_back(r.ID);
  }
  return ids;
}

// The request body as JSON with members in the order sent.
inline ordered_json bodyOf(const testing::CloudRequest& r) {
  auto v = ordered_json::parse(r.body, nullptr, false);
  EXPECT_FALSE(v.is_discarded()) << r.body.substr(0, 200);
  return v;
}

// A worker whose account has baseURL as its default address (nothing
// stored but the token) and environment as what the environment says.
struct Rig {
  explicit Rig(const std::string& baseURL, std::chrono::milliseconds limit = 1s,
               std::chrono::milliseconds period = std::chrono::hours(1),
               sync::CloudEnvironment environment = {}, sync::SteadyNow now = {}) {
    store = testing::openStore(dir.file("norvane.db"));
    accounts = std::make_shared<const sync::CloudAccounts>(store, std::move(environment), baseURL);
    syncer = sync::Syncer::NewSyncer(store, accounts, "1.0.0", kFingerprint, wake, period, limit, std::move(now));
    setToken(*store, kToken);
  }
  ~Rig() { syncer->Stop(); }

  testing::TempDir dir;
  std::shared_ptr<store::Store> store;
  sync::WakeQueue wake;
  std::shared_ptr<const sync::CloudAccounts> accounts;
  std::shared_ptr<sync::Syncer> syncer;
};

}  // namespace norvane::synctest
