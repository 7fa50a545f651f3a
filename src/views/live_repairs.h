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
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/repair_cache.h"
#include "domain/repair_record.h"
#include "domain/statuses.h"
#include "store/sql.h"
#include "store/store.h"

namespace norvane::views {


// What the read models ask of a repair again and again, worked out once
// when the record enters the model.
struct RepairFacts {
  domain::Stage stage = domain::Stage::Other;
  bool done = false;  // in the final group
  bool open = false;  // in the open group
  std::int64_t partsCost = 0, otherCost = 0, totalCost = 0;  // as computeFinance gives them
  std::optional<std::int64_t> margin;
  std::optional<std::int64_t> created;        // createdAt, seconds since the epoch
  std::optional<std::int64_t> completed;      // completedAt
  std::optional<std::int64_t> statusChanged;  // statusChangedAt
  bool statusChangedCanonical = false;  // written as the store writes times, so its seconds order as its text
  std::vector<std::optional<std::int64_t>> paymentTimes;  // receivedAt of each payment
  std::vector<std::int64_t> paymentAmounts;               // the amount of each, in the same order
  std::string searchText;   // reference, device, issue, customer name and IMEI, as foldSearch gives them
  std::string customerKey;  // the phone, or "name:" and the name lowered
  std::string customerNameFolded;  // the customer name as foldSearch gives it
  // customerKey as a small number, the same for every entry of one key
  // (0: "name:" alone, nobody); given by the model as the entry enters
  // it, below LiveRepairs::customerBound().
  std::uint32_t customer = 0;
};

// A repair as the model holds it. The record's cost, payment and status
// lines are left out (they are most of its memory, and the facts carry
// what the read models sum of them); LiveRepairs::whole reads the whole
// record again from its row.
struct LiveRepair {
  domain::Repair repair;  // Costs, Payments and History empty
  RepairFacts facts;
  std::int64_t rowid = 0;
};

RepairFacts factsOf(const domain::Repair& r);

// What the walks over the whole model read of each entry, held in one
// array beside the view (the same order), so that a walk reads it in
// sequence instead of reaching every entry scattered in memory.
struct ViewMark {
  std::uint64_t createdHash = 0;  // of repair.CreatedAt: equal texts, equal hashes
  std::int64_t price = 0;         // repair.Price, 0 without one
  std::int64_t amountPaid = 0;
  std::int64_t totalCost = 0, partsCost = 0;
  std::int64_t margin = 0;        // facts.margin, 0 without one
  std::uint32_t customer = 0;     // facts.customer
  domain::Stage stage = domain::Stage::Other;
  bool hasPrice = false, hasMargin = false, done = false;
  bool paidInFull = false;        // paymentStatus "PAID"

  bool operator==(const ViewMark&) const = default;
};

ViewMark markOf(const LiveRepair& e);

// Hints that e's facts, and its payments' times and amounts, are soon read:
// a walk over the model is bound by fetching its scattered entries, and
// asking a few entries ahead overlaps those fetches. Never changes a result.
inline void prefetchFacts(const LiveRepair& e) {
  const char* p = reinterpret_cast<const char*>(&e.facts);
  for (std::size_t at = 0; at < sizeof(RepairFacts); at += 64) __builtin_prefetch(p + at);
  __builtin_prefetch(&e.repair.Price);
}
// The same for the list's filters past the marks: the creation time, the
// technician, and the texts a search compares (the facts' search text, the
// record's phone and IMEI).
inline void prefetchSearch(const LiveRepair& e) {
  __builtin_prefetch(&e.facts.created);
  __builtin_prefetch(&e.facts.searchText);
  __builtin_prefetch(&e.repair.CustomerPhone);
  __builtin_prefetch(&e.repair.TechnicianName);
  __builtin_prefetch(&e.repair.Imei);
}
inline void prefetchSearchText(const LiveRepair& e) { __builtin_prefetch(e.facts.searchText.data()); }
// The same for the customers' walk: key, name, and creation time.
inline void prefetchCustomer(const LiveRepair& e) {
  __builtin_prefetch(&e.facts.customerKey);
  __builtin_prefetch(&e.repair.CustomerName);
  __builtin_prefetch(&e.repair.CreatedAt);
}
inline void prefetchCustomerTexts(const LiveRepair& e) {
  __builtin_prefetch(e.facts.customerKey.data());
  __builtin_prefetch(e.repair.CreatedAt.data());
  __builtin_prefetch(e.repair.CustomerName.data());
}
inline void prefetchPayments(const LiveRepair& e) {
  __builtin_prefetch(e.facts.paymentTimes.data());
  __builtin_prefetch(e.facts.paymentAmounts.data());
}

// The model's entry for r stored under rowid: its facts, then r without
// its lines.
LiveRepair liveEntry(domain::Repair r, std::int64_t rowid);

// How many threads decode the rows when the model loads: the cores, at
// least one, at most eight (beyond that, malloc and memory bandwidth bound
// the decoding, not the cores).
unsigned defaultLoadThreads();

class LiveRepairs final : public domain::RepairCache {
 public:
  // loadThreads: how many threads decode rows while this one reads them
  // (1, or rows that fit one batch: all on this thread). uri: what the
  // connection was opened from (store/store.h's databaseURI); with it, and
  // more than one thread, each thread reads and decodes its own ranges of
  // rows on a read-only connection of its own (one reading thread
  // deciphering every page was the bound of a load). The result depends
  // on neither.
  explicit LiveRepairs(unsigned loadThreads = defaultLoadThreads(), std::string uri = {})
      : loadThreads_(loadThreads), uri_(std::move(uri)) {}

  // The live repairs, newest creation first (equal creation times: the
  // later stored first), loading or reloading from db as needed.
  const std::vector<const LiveRepair*>& ordered(sqlite3* db);

  // Takes in a record just committed under rowid: kept when live, dropped
  // when deleted. Ignored until the model is loaded. An update replaces its
  // entry where it stands (its creation time and rowid do not change); an
  // intake or a deletion inserts or removes one pointer found by binary
  // search: no save walks or rebuilds the view (the one pointer's move is a
  // memmove of at most the view, 800 KB at 100,000 repairs).
  void put(const domain::Repair& r, std::int64_t rowid) override;

  // The whole stored records of entries of ordered(db), lines included,
  // decoded from their rows, in the order given; an entry's record without
  // lines where its row cannot be read. Inside one read transaction with
  // the ordered() they follow, they are the state the model shows
  // (views::List holds one).
  std::vector<domain::Repair> whole(sqlite3* db, std::span<const LiveRepair* const> entries) const;

  // Forgets everything; the next read loads afresh.
  void invalidate();
  void forget() override { invalidate(); }

  // The marks of the entries of ordered(), in its order: marks()[i] is
  // markOf(*ordered()[i]). Valid as ordered()'s answer is.
  const std::vector<ViewMark>& marks() const { return marks_; }

  // Above every entry's facts.customer, for tables indexed by it. Numbers
  // stay with their key until the next load, also when the key's last
  // entry goes.
  std::uint32_t customerBound() const { return static_cast<std::uint32_t>(customerKeys_.size()) + 1; }

 private:
  void load(sqlite3* db);
  static std::int64_t dataVersion(sqlite3* db);
  // Where an entry with this creation time and rowid stands (or would).
  std::vector<const LiveRepair*>::iterator slot(const std::string& createdAt, std::int64_t rowid);
  LiveRepair* fresh();

  // The marks and sort keys the load threads work out, by rowid (in the
  // .cpp).
  struct Slots;

  // Decoded rows in batches; the batches' order is the order they were
  // finished in, which the caller sorts away.
  std::vector<std::vector<LiveRepair>> decodeRows(store::Statement& st);

  // The rows read on connections of their own, in ranges of rowids, into
  // parts and slots, seen in the state of version_. kUnavailable: not done
  // (no uri, one thread, too few or too scattered rowids, db inside a
  // transaction, a connection or read that failed); kMoved: another
  // connection committed meanwhile.
  enum class Parallel { kDone, kUnavailable, kMoved };
  Parallel loadOnConnections(sqlite3* db, std::vector<std::vector<LiveRepair>>& parts, Slots& slots);
  // loadedChunks_, view_, marks_, byRow_ and the customers' numbers from
  // the decoded parts (and the slots the load threads filled, if any).
  void index(std::vector<std::vector<LiveRepair>>&& parts, Slots* slots);
  // Sets e's facts.customer from its key.
  void numberCustomer(LiveRepair& e);

  unsigned loadThreads_;
  std::string uri_;
  bool loaded_ = false;
  std::int64_t version_ = -1;
  // The entries never move once made, so the view and index point into them.
  std::vector<std::vector<LiveRepair>> loadedChunks_;
  std::deque<LiveRepair> added_;
  std::vector<LiveRepair*> spare_;  // entries of deleted repairs, for reuse
  std::unordered_map<std::int64_t, LiveRepair*> byRow_;
  std::vector<const LiveRepair*> view_;
  std::vector<ViewMark> marks_;  // beside view_
  std::unordered_map<std::string, std::uint32_t> customerKeys_;
};

// The store's model of its live repairs, made on first use; store's own
// operations end the program when given another store's lock.
LiveRepairs& liveRepairs(store::Store& store, const store::Store::Held& held);

// The live repairs, newest creation first, from the model (loaded on first
// use; reloaded after another connection's commit). The pointers stay
// valid while the lock is held and nothing is saved.
inline const std::vector<const LiveRepair*>& allRepairs(store::Store& store, const store::Store::Held& held) {
  return liveRepairs(store, held).ordered(store.db(held));
}

// The marks of allRepairs' entries, in its order (LiveRepairs::marks);
// call allRepairs first in the same holding of the lock.
inline const std::vector<ViewMark>& allMarks(store::Store& store, const store::Store::Held& held) {
  return liveRepairs(store, held).marks();
}

// Above every facts.customer of allRepairs (see LiveRepairs).
inline std::uint32_t customerBound(store::Store& store, const store::Store::Held& held) {
  return liveRepairs(store, held).customerBound();
}

// The whole records of entries of allRepairs, read from their rows (the
// model holds records without their lines): see LiveRepairs::whole.
inline std::vector<domain::Repair> wholeRepairs(store::Store& store, const store::Store::Held& held,
                                        std::span<const LiveRepair* const> entries) {
  return liveRepairs(store, held).whole(store.db(held), entries);
}

// Drops the model, so the next read decodes every stored row again
// (benchmarks compare against that).
inline void forgetLiveRepairs(store::Store& store, const store::Store::Held& held) { store.forgetCache(held); }

}  // namespace norvane::views
