// The decoded live (not deleted) repairs, kept in memory so the read models
// filter and sum records instead of decoding every stored row per request.
// The stored JSON stays the source of truth: the model is loaded from it on
// first use, kept current by every committed save, and loaded again when
// another connection (another process) has committed. Used only under the
// store lock.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/repair_record.h"

namespace norvane::store {

class Statement;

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
  std::string searchText;   // reference, device, issue, customer name and IMEI, as foldSearch gives them
  std::string customerKey;  // the phone, or "name:" and the name lowered
};

struct LiveRepair {
  Repair repair;
  RepairFacts facts;
  std::int64_t rowid = 0;
};

RepairFacts factsOf(const Repair& r);

// How many threads decode the rows when the model loads: the cores, at
// least one, at most eight (beyond that, malloc and memory bandwidth bound
// the decoding, not the cores).
unsigned defaultLoadThreads();

class LiveRepairs {
 public:
  // loadThreads: how many threads decode rows while this one reads them
  // (1, or rows that fit one batch: all on this thread). The result does
  // not depend on it.
  explicit LiveRepairs(unsigned loadThreads = defaultLoadThreads()) : loadThreads_(loadThreads) {}

  // The live repairs, newest creation first (equal creation times: the
  // later stored first), loading or reloading from db as needed.
  const std::vector<const LiveRepair*>& ordered(sqlite3* db);

  // Takes in a record just committed under rowid: kept when live, dropped
  // when deleted. Ignored until the model is loaded. An update replaces its
  // entry where it stands (its creation time and rowid do not change); an
  // intake or a deletion inserts or removes one pointer found by binary
  // search: no save walks or rebuilds the view (the one pointer's move is a
  // memmove of at most the view, 800 KB at 100,000 repairs).
  void put(const Repair& r, std::int64_t rowid);

  // Forgets everything; the next read loads afresh.
  void invalidate();

 private:
  void load(sqlite3* db);
  static std::int64_t dataVersion(sqlite3* db);
  // Where an entry with this creation time and rowid stands (or would).
  std::vector<const LiveRepair*>::iterator slot(const std::string& createdAt, std::int64_t rowid);
  LiveRepair* fresh();

  // Decoded rows in batches; the batches' order is the order they were
  // finished in, which the caller sorts away.
  std::vector<std::vector<LiveRepair>> decodeRows(Statement& st);

  unsigned loadThreads_;
  bool loaded_ = false;
  std::int64_t version_ = -1;
  // The entries never move once made, so the view and index point into them.
  std::vector<std::vector<LiveRepair>> loadedChunks_;
  std::deque<LiveRepair> added_;
  std::vector<LiveRepair*> spare_;  // entries of deleted repairs, for reuse
  std::unordered_map<std::int64_t, LiveRepair*> byRow_;
  std::vector<const LiveRepair*> view_;
};

}  // namespace norvane::store
