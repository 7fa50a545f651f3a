// Bringing a shop back from its cloud account, on a new PC or over what a
// PC holds: the pairing code is exchanged for a token, every record of the
// export is read and checked (sync/cloud_export.h), and only then do the
// store's records become the shop's, through the same path as a restore
// from an archive (RestoreBundle: the safety archive when the store holds
// repairs, the settings, the reference counter, the sync queue). Then the
// PC keeps the account, as after a connection, and the first-run guide is
// marked seen. Interrupted before that write (no network, the program
// closing), nothing has changed and it may start again with a new code.
#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>

#include "backup/restore.h"
#include "base/error.h"
#include "store/store.h"
#include "sync/cloud_account.h"
#include "sync/cloud_client.h"
#include "sync/cloud_export.h"

namespace norvane::backup {

// The key-value entry the first-run guide's route sets.
inline constexpr char kGuideSeenKey[] = "guideSeen";

// Each exchange of a recovery (the pairing, one page) within this: a page
// of records is far more than the few bytes of a push's answer.
inline constexpr std::chrono::milliseconds kRecoveryExchangeLimit = std::chrono::seconds(60);

// What an export may bring, by the caps of an archive (archive_reader.h):
// as many records as an archive's repairs and the settings, and a page no
// larger than the largest data.bin and half again (the service writes each
// record with a space after every ':' and ',').
sync::ExportLimits recoveryLimits();

// What the cloud gave, checked, not yet written anywhere.
struct FetchedShop {
  std::string address;  // the client's base URL
  sync::PairedShop paired;
  sync::ShopExport records;
};

// Pairs with code (normalised, sync/pairing.h) at client's address, then
// reads the whole export. Touches no store. Errors: pairWithCloud's,
// fetchShopExport's.
Result<FetchedShop> fetchShop(const sync::CloudClient& client, const std::string& fingerprint,
                              const std::string& code, sync::ExportProgress* progress = nullptr,
                              std::stop_token cancel = {});

struct RecoveryOutcome {
  std::int64_t repairs = 0;  // restored, deleted ones included
  std::string safety;        // the safety archive's file name, or empty
  std::string shopName;
};

// Makes the store's records the fetched shop's (takes the store lock
// through RestoreBundle; never call it holding the lock). The settings are
// the cloud's, or, when the shop never sent any, the store's own as they
// stand (the defaults would replace what the shop set). Then keeps the
// pairing's token and address with accounts and marks the guide seen.
// Refused with "RECOVERY_CANCELLED" before anything is written when cancel
// is requested. Errors: RestoreBundle's, or the database's.
Result<RecoveryOutcome> RestoreFetchedShop(store::Store& store, const sync::CloudAccounts& accounts,
                                           FetchedShop shop, const std::string& backupFolder,
                                           std::stop_token cancel = {});

// fetchShop then RestoreFetchedShop, for a caller holding the restore gate
// (the pass is its proof) for the whole run, so that another restore or
// recovery meanwhile gets RESTORE_RUNNING.
Result<RecoveryOutcome> RecoverFromCloud(store::Store& store, const sync::CloudAccounts& accounts,
                                         const sync::CloudClient& client, const std::string& fingerprint,
                                         const std::string& code, const std::string& backupFolder,
                                         const RestoreGate::Pass& pass, sync::ExportProgress* progress = nullptr,
                                         std::stop_token cancel = {});

}  // namespace norvane::backup
