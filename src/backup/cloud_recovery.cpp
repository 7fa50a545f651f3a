/*
 * Fetches the whole shop from the cloud into memory first and writes to the store only afterwards,
 * so that a failed pairing or page ends the run with the store untouched. The fetched shop moves
 * by value from the network half to the writing half. The writing half goes in a fixed order,
 * records, then account, then guide mark, and each step runs only when the one before it
 * succeeded.
 */
#include "backup/cloud_recovery.h"

#include <utility>

#include "backup/archive_reader.h"
#include "domain/settings.h"
#include "sync/pairing.h"

namespace norvane::backup {

sync::ExportLimits recoveryLimits() {
  return sync::ExportLimits{kMaxArchiveRepairs + 1, kMaxDataBytes + kMaxDataBytes / 2};
}

Result<FetchedShop> fetchShop(const sync::CloudClient& client, const std::string& fingerprint,
                              const std::string& code, sync::ExportProgress* progress, std::stop_token cancel) {
  FetchedShop shop;
  shop.address = client.baseURL();
  auto paired = sync::pairWithCloud(client, fingerprint, code, cancel);
  // Asked before the pairing's own result, so a call cut short by cancel reports
  // RECOVERY_CANCELLED and not the error of the interrupted exchange.
  if (cancel.stop_requested()) return err(ErrorCode::kRECOVERY_CANCELLED);
  if (!paired) return std::unexpected(paired.error());
  shop.paired = std::move(*paired);
  auto records = sync::fetchShopExport(client, shop.paired.token, fingerprint, recoveryLimits(), progress, cancel);
  if (!records) return std::unexpected(records.error());
  shop.records = std::move(*records);
  return shop;
}

Result<RecoveryOutcome> RestoreFetchedShop(store::Store& store, const sync::CloudAccounts& accounts,
                                           FetchedShop shop, const std::string& backupFolder,
                                           std::stop_token cancel) {
  // The last look at cancel: from here the restore runs to its end or to an error.
  if (cancel.stop_requested()) return err(ErrorCode::kRECOVERY_CANCELLED);
  Bundle bundle;
  // The store's own settings must be read before RestoreBundle, which replaces them with whatever
  // the bundle holds.
  bundle.Settings = shop.records.settings ? *shop.records.settings : domain::GetSettings(store);
  bundle.Repairs = std::move(shop.records.repairs);
  auto restored = RestoreBundle(store, bundle, backupFolder);
  if (!restored) return std::unexpected(restored.error());
  if (Status saved = accounts.save(shop.address, shop.paired); !saved) return std::unexpected(saved.error());
  Status guide;
  {
    // A scope of its own, entered only after RestoreBundle has returned, since that call takes the
    // same lock itself.
    store::Store::Held held = store.lock();
    guide = store.kvSet(held, kGuideSeenKey, "1");
  }
  if (!guide) return std::unexpected(guide.error());
  return RecoveryOutcome{restored->repairs, restored->safety, shop.paired.shopName};
}

Result<RecoveryOutcome> RecoverFromCloud(store::Store& store, const sync::CloudAccounts& accounts,
                                         const sync::CloudClient& client, const std::string& fingerprint,
                                         const std::string& code, const std::string& backupFolder,
                                         const RestoreGate::Pass&, sync::ExportProgress* progress,
                                         std::stop_token cancel) {
  auto shop = fetchShop(client, fingerprint, code, progress, cancel);
  if (!shop) return std::unexpected(shop.error());
  return RestoreFetchedShop(store, accounts, std::move(*shop), backupFolder, cancel);
}

}  // namespace norvane::backup
