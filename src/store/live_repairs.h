// The decoded live (not deleted) repairs, kept in memory so the read models
// filter and sum records instead of decoding every stored row per request.
// The stored JSON stays the source of truth: the model is loaded from it on
// first use, kept current by every committed save, and loaded again when
// another connection (another process) has committed. Used only under the
// store lock.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "store/repair_record.h"

namespace norvane::store {

class LiveRepairs {
 public:
  // The live repairs, newest creation first (equal creation times: the
  // later stored first), loading or reloading from db as needed.
  const std::vector<const Repair*>& ordered(sqlite3* db);

  // Takes in a record just committed under rowid: kept when live, dropped
  // when deleted. Ignored until the model is loaded.
  void put(const Repair& r, std::int64_t rowid);

  // Forgets everything; the next read loads afresh.
  void invalidate();

 private:
  struct Entry {
    Repair repair;
    std::int64_t rowid;
  };
  using Key = std::tuple<std::string, std::int64_t>;  // createdAt, rowid

  void load(sqlite3* db);
  static std::int64_t dataVersion(sqlite3* db);

  bool loaded_ = false;
  std::int64_t version_ = -1;
  std::map<std::string, Entry> byId_;
  std::map<Key, std::string, std::greater<Key>> idOf_;
  std::vector<const Repair*> view_;
  bool viewStale_ = true;
};

}  // namespace norvane::store
