/*
 * Reads, stores and drops the cloud pairing in the key-value table, and lays the environment's
 * values over it when the account is asked for. Nothing read is cached: current rebuilds the
 * account on each call, so what save or forget wrote shows in the next one.
 */
#include "sync/cloud_account.h"

#include <utility>

#include "store/sql.h"

namespace norvane::sync {

CloudAccounts::CloudAccounts(std::shared_ptr<store::Store> store, CloudEnvironment environment,
                             std::string defaultAddress)
    : store_(std::move(store)), environment_(std::move(environment)), defaultAddress_(std::move(defaultAddress)) {}

CloudAccount CloudAccounts::current() const {
  CloudAccount a;
  std::string storedAddress;
  {
    // One holding of the lock covers the four reads, so a pairing saved meanwhile cannot mix old
    // and new values.
    auto held = store_->lock();
    storedAddress = store_->kvGet(held, kCloudAddressKey);
    a.token = store_->kvGet(held, kCloudTokenKey);
    a.shopId = store_->kvGet(held, kCloudShopIdKey);
    a.shopName = store_->kvGet(held, kCloudShopNameKey);
  }
  // True even when only one of the two is set; address and token are then still chosen separately.
  a.fromEnvironment = environment_.any();
  if (!environment_.server.empty()) {
    a.address = environment_.server;
  } else if (!storedAddress.empty()) {
    a.address = storedAddress;
  } else {
    a.address = defaultAddress_;
  }
  if (!environment_.token.empty()) {
    a.token = environment_.token;
    // The stored shop belongs to the stored token, not to this one.
    a.shopId.clear();
    a.shopName.clear();
  }
  return a;
}

Status CloudAccounts::save(const std::string& address, const PairedShop& paired) const {
  auto held = store_->lock();
  sqlite3* db = store_->db(held);
  if (!db) return err("database is closed");
  // Declared after the lock, so it is destroyed first: a rollback runs while the lock is still
  // held.
  store::Transaction tx(db);
  if (!tx.begun()) return tx.begun();
  for (const auto& [key, value] : {std::pair<const char*, const std::string*>{kCloudAddressKey, &address},
                                   {kCloudTokenKey, &paired.token},
                                   {kCloudShopIdKey, &paired.shopId},
                                   {kCloudShopNameKey, &paired.shopName}}) {
    // Leaving early skips the commit, and the transaction's destructor undoes the keys already
    // written.
    if (auto st = store_->kvSet(held, key, *value); !st) return st;
  }
  return tx.commit();
}

Status CloudAccounts::forget() const {
  auto held = store_->lock();
  sqlite3* db = store_->db(held);
  if (!db) return err("database is closed");
  // A single statement, so the three keys go together or not at all without an explicit
  // transaction; deleting absent keys succeeds too.
  store::Statement del(db, "DELETE FROM kv WHERE k IN (?1, ?2, ?3)");
  if (!del.ok()) return std::unexpected(del.error());
  del.bind(1, std::string_view(kCloudTokenKey)).bind(2, std::string_view(kCloudShopIdKey))
      .bind(3, std::string_view(kCloudShopNameKey));
  return del.run();
}

}  // namespace norvane::sync
