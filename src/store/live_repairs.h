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
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store/repair_record.h"

namespace norvane::store {

// The seven statuses as a small number (Other for any other text).
enum class Stage : std::uint8_t { Deposited, Queued, InProgress, WaitingPart, Completed, PickedUp, NotRepaired, Other };

// What the read models ask of a repair again and again, worked out once
// when the record enters the model.
struct RepairFacts {
  Stage stage = Stage::Other;
  bool done = false;  // COMPLETED or PICKED_UP
  bool open = false;  // one of the open statuses
  std::int64_t partsCost = 0, otherCost = 0, totalCost = 0;  // as computeFinance gives them
  std::optional<std::int64_t> margin;
  std::optional<std::int64_t> created;        // createdAt, seconds since the epoch
  std::optional<std::int64_t> completed;      // completedAt
  std::optional<std::int64_t> statusChanged;  // statusChangedAt
  bool statusChangedCanonical = false;  // written as the store writes times, so its seconds order as its text
  std::vector<std::optional<std::int64_t>> paymentTimes;  // receivedAt of each payment
  std::string searchText;   // reference, device, issue and customer name, as foldSearch gives them
  std::string customerKey;  // the phone, or "name:" and the name lowered
};

struct LiveRepair {
  Repair repair;
  RepairFacts facts;
  std::int64_t rowid = 0;
};

RepairFacts factsOf(const Repair& r);

class LiveRepairs {
 public:
  // The live repairs, newest creation first (equal creation times: the
  // later stored first), loading or reloading from db as needed.
  const std::vector<const LiveRepair*>& ordered(sqlite3* db);

  // Takes in a record just committed under rowid: kept when live, dropped
  // when deleted. Ignored until the model is loaded.
  void put(const Repair& r, std::int64_t rowid);

  // Forgets everything; the next read loads afresh.
  void invalidate();

 private:
  using Key = std::tuple<std::string, std::int64_t>;  // createdAt, rowid

  void load(sqlite3* db);
  static std::int64_t dataVersion(sqlite3* db);

  bool loaded_ = false;
  std::int64_t version_ = -1;
  std::map<std::string, LiveRepair> byId_;
  std::map<Key, std::string, std::greater<Key>> idOf_;
  std::vector<const LiveRepair*> view_;
  bool viewStale_ = true;
};

}  // namespace norvane::store
