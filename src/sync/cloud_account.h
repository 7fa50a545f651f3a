// The shop's cloud account on this PC: the service's address and the access
// token that pairing gave, kept in the encrypted database's key-value table
// under "cloudAddress", "cloudToken", "cloudShopId" and "cloudShopName".
// NORVANE_SERVER and NORVANE_TOKEN, when set, win over what is stored; the
// program reads them once at start (app/) and passes them in here.
//
// The token is a secret: it leaves this module only for the request body of
// the cloud client (never into a reply, a log, a backup or the outbox).
// Every call reads the table afresh, so a pairing or a disconnection is
// seen by the next sync cycle without a restart. Safe from any thread; each
// call takes the store lock for its own run (never call it holding one).
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "store/store.h"

namespace norvane::sync {

inline constexpr char kCloudAddressKey[] = "cloudAddress";
inline constexpr char kCloudTokenKey[] = "cloudToken";
inline constexpr char kCloudShopIdKey[] = "cloudShopId";
inline constexpr char kCloudShopNameKey[] = "cloudShopName";

// What the environment says: each empty when not set.
struct CloudEnvironment {
  std::string server;  // without trailing slashes
  std::string token;
  bool any() const { return !server.empty() || !token.empty(); }
};

struct CloudAccount {
  // In use: the environment's, else the stored one, else the built-in
  // default; never with a trailing slash.
  std::string address;
  std::string token;  // the environment's, else the stored one; empty: not connected
  std::string shopId;
  std::string shopName;
  bool fromEnvironment = false;  // NORVANE_SERVER or NORVANE_TOKEN is set
  bool connected() const { return !token.empty(); }
};

// What a pairing gave.
struct PairedShop {
  std::string token;
  std::string shopId;
  std::string shopName;
};

class CloudAccounts {
 public:
  CloudAccounts(std::shared_ptr<store::Store> store, CloudEnvironment environment,
                std::string defaultAddress);

  // The account as it stands now (an unreadable table reads as empty).
  CloudAccount current() const;

  // Keeps the pairing's token and shop with the address it was made at, in
  // one transaction. Error: the database's.
  Status save(const std::string& address, const PairedShop& paired) const;

  // Forgets the token and the shop (the address stays, for the next
  // pairing). Repairs and the outbox are untouched. Error: the database's.
  Status forget() const;

  const CloudEnvironment& environment() const { return environment_; }
  const std::string& defaultAddress() const { return defaultAddress_; }

 private:
  std::shared_ptr<store::Store> store_;
  CloudEnvironment environment_;
  std::string defaultAddress_;
};

}  // namespace norvane::sync
