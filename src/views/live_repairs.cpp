#include "views/live_repairs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "domain/finance.h"
#include "domain/repair_row.h"
#include "store/sql.h"
#include "base/text.h"
#include "base/times.h"

namespace norvane::views {

using domain::Cost;
using domain::Payment;
using domain::Repair;
using domain::RowLines;
using domain::Stage;
using domain::StatusEvent;
using domain::decodeStoredRow;
namespace {
std::optional<std::int64_t> seconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  auto t = parseISO(text);
  if (!t) return std::nullopt;
  return t->time_since_epoch().count();
}
}  // namespace

RepairFacts factsOf(const Repair& r) {
  RepairFacts f;
  f.stage = domain::stageOf(r.Status);
  f.done = domain::inGroup(domain::kFinalStages, f.stage);
  f.open = domain::inGroup(domain::kOpenStages, f.stage);
  const domain::Finance fin = domain::computeFinance(r);
  f.partsCost = fin.PartsCost;
  f.otherCost = fin.OtherCost;
  f.totalCost = fin.TotalCost;
  f.margin = fin.Margin;
  f.created = seconds(r.CreatedAt);
  f.completed = seconds(r.CompletedAt);
  f.statusChanged = seconds(r.StatusChangedAt);
  f.statusChangedCanonical = f.statusChanged && formatISO(Seconds{std::chrono::seconds{*f.statusChanged}}) == r.StatusChangedAt;
  f.paymentTimes.reserve(r.Payments.size());
  f.paymentAmounts.reserve(r.Payments.size());
  for (const Payment& p : r.Payments) {
    f.paymentTimes.push_back(seconds(p.ReceivedAt));
    f.paymentAmounts.push_back(p.Amount);
  }
  f.searchText = foldSearch(r.Reference + " " + r.DeviceModel + " " + r.Issue + " " + r.CustomerName + " " + r.Imei);
  f.customerKey = r.CustomerPhone.empty() ? "name:" + lowerText(r.CustomerName) : r.CustomerPhone;
  f.customerNameFolded = foldSearch(r.CustomerName);
  return f;
}

ViewMark markOf(const LiveRepair& e) {
  ViewMark m;
  m.createdHash = std::hash<std::string>{}(e.repair.CreatedAt);
  m.price = e.repair.Price.value_or(0);
  m.hasPrice = e.repair.Price.has_value();
  m.amountPaid = e.repair.AmountPaid;
  m.totalCost = e.facts.totalCost;
  m.partsCost = e.facts.partsCost;
  m.margin = e.facts.margin.value_or(0);
  m.hasMargin = e.facts.margin.has_value();
  m.customer = e.facts.customer;
  m.stage = e.facts.stage;
  m.done = e.facts.done;
  m.paidInFull = e.repair.PaymentStatus == "PAID";
  return m;
}

LiveRepair liveEntry(Repair r, std::int64_t rowid) {
  RepairFacts facts = factsOf(r);
  // Moved out, not cleared, so their memory goes too.
  std::vector<Cost>().swap(r.Costs);
  std::vector<Payment>().swap(r.Payments);
  std::vector<StatusEvent>().swap(r.History);
  return LiveRepair{std::move(r), std::move(facts), rowid};
}

namespace {
// The view's order: newest creation first, then the later stored first.
bool before(const std::string& createdA, std::int64_t rowA, const std::string& createdB, std::int64_t rowB) {
  if (const int c = createdA.compare(createdB); c != 0) return c > 0;
  return rowA > rowB;
}
}  // namespace

std::int64_t LiveRepairs::dataVersion(sqlite3* db) {
  store::Statement st(db, "PRAGMA data_version");
  return st.step() ? st.integer(0) : -1;
}

void LiveRepairs::invalidate() {
  loaded_ = false;
  view_.clear();
  marks_.clear();
  byRow_.clear();
  spare_.clear();
  added_.clear();
  loadedChunks_.clear();
  customerKeys_.clear();
}

void LiveRepairs::numberCustomer(LiveRepair& e) {
  if (e.facts.customerKey == "name:") {
    e.facts.customer = 0;
    return;
  }
  const auto [it, fresh] = customerKeys_.try_emplace(e.facts.customerKey, customerBound());
  e.facts.customer = it->second;
}

unsigned defaultLoadThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

namespace {
// An entry's place in the view's order, compared without reaching the
// entry: its creation time's first 24 bytes (all of it as the store
// writes it) as three big-endian words, zero-padded; equal words fall back
// to the whole texts and the rowids, so the order is exactly before()'s.
struct SortKey {
  std::uint64_t w[3];
  const LiveRepair* e;
  std::uint32_t slot;  // where Slots holds the entry's mark
};

SortKey sortKeyOf(const LiveRepair& e, std::uint32_t slot) {
  SortKey k{{0, 0, 0}, &e, slot};
  const std::string& t = e.repair.CreatedAt;
  for (std::size_t i = 0; i < 24; ++i)
    k.w[i / 8] = (k.w[i / 8] << 8) | (i < t.size() ? static_cast<unsigned char>(t[i]) : 0u);
  return k;
}
}  // namespace

// What the load threads work out of each entry while it is at hand: its
// sort key and mark, at the entry's rowid less the first (each thread
// writes only its own rows' places). Two arrays for the whole load rather
// than a pair per range, so they go back to the system with the load.
struct LiveRepairs::Slots {
  std::int64_t first = 0;
  std::vector<SortKey> keys;  // e null: no live row there
  std::vector<ViewMark> marks;

  void take(const LiveRepair& e) {
    const auto at = static_cast<std::uint32_t>(e.rowid - first);
    keys[at] = sortKeyOf(e, at);
    marks[at] = markOf(e);
  }
};

namespace {
struct Row {
  std::int64_t rowid;
  std::string data;
};
using Batch = std::vector<Row>;
// Small enough that the threads start early and end together, large enough
// that handing batches over costs nothing next to decoding them.
constexpr std::size_t kBatchRows = 256;

std::vector<LiveRepair> decodeBatch(const Batch& rows) {
  std::vector<LiveRepair> out;
  out.reserve(rows.size());
  for (const Row& row : rows) out.push_back(liveEntry(decodeStoredRow(row.data, RowLines::kForModel), row.rowid));
  return out;
}
}  // namespace

std::vector<std::vector<LiveRepair>> LiveRepairs::decodeRows(store::Statement& st) {
  std::vector<std::vector<LiveRepair>> done;
  bool more = true;  // a step past the last row would run the query again
  auto next = [&] {
    Batch b;
    b.reserve(kBatchRows);
    while (more && b.size() < kBatchRows) {
      more = st.step();
      if (more) b.push_back(Row{st.integer(0), st.text(1)});
    }
    return b;
  };
  Batch first = next();
  auto decodeHere = [&] {
    for (Batch b = std::move(first); !b.empty(); b = next()) done.push_back(decodeBatch(b));
    return std::move(done);
  };
  // A shop that fits in one batch is not worth a thread.
  if (loadThreads_ <= 1 || !more) return decodeHere();
  // This thread steps SQLite (one connection, one reader); the workers
  // decode. The queue is bounded so the row texts never pile up.
  std::mutex mu;
  std::condition_variable changed;
  std::deque<Batch> queue;
  bool finished = false;
  const std::size_t most = 2 * static_cast<std::size_t>(loadThreads_);
  auto work = [&] {
    std::vector<std::vector<LiveRepair>> mine;
    for (;;) {
      Batch b;
      {
        std::unique_lock lock(mu);
        changed.wait(lock, [&] { return !queue.empty() || finished; });
        if (queue.empty()) break;
        b = std::move(queue.front());
        queue.pop_front();
      }
      changed.notify_all();
      mine.push_back(decodeBatch(b));
    }
    std::lock_guard lock(mu);
    for (auto& c : mine) done.push_back(std::move(c));
  };
  std::vector<std::thread> workers;
  try {
    for (unsigned i = 0; i < loadThreads_; ++i) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // The system gives no more threads: those it gave do the work.
  }
  if (workers.empty()) return decodeHere();
  for (Batch b = std::move(first); !b.empty(); b = next()) {
    std::unique_lock lock(mu);
    changed.wait(lock, [&] { return queue.size() < most; });
    queue.push_back(std::move(b));
    lock.unlock();
    changed.notify_all();
  }
  {
    std::lock_guard lock(mu);
    finished = true;
  }
  changed.notify_all();
  for (std::thread& t : workers) t.join();
  return done;
}

namespace {
// The row's text where SQLite holds it, not copied.
std::string_view textOf(const store::Statement& st, int column) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), column));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st.raw(), column))) : std::string_view();
}

// Below this many rowids one connection reads them sooner than several
// are opened.
constexpr std::int64_t kRowsForConnections = 4096;
// Ranges per thread: enough that threads finishing early take more.
constexpr std::int64_t kRangesPerThread = 8;
// Rowids spread wider than this (rows that were given far-apart rowids)
// would make the load's slots too large: such a table loads on one
// connection.
constexpr std::int64_t kMostRowidsForSlots = std::int64_t{1} << 24;

// A read-only connection of a load thread, in one read transaction from
// its first read to its close.
class LoadConnection {
 public:
  explicit LoadConnection(const std::string& uri) {
    if (sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db_, "PRAGMA query_only=1; PRAGMA cache_size=-256", nullptr, nullptr, nullptr) != SQLITE_OK)
      return;
    sqlite3_busy_timeout(db_, 5000);
    // The read that fixes the state this connection sees.
    ok_ = sqlite3_exec(db_, "BEGIN; SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~LoadConnection() {
    if (ok_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
  }
  LoadConnection(const LoadConnection&) = delete;
  LoadConnection& operator=(const LoadConnection&) = delete;
  bool ok() const { return ok_; }
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  bool ok_ = false;
};
}  // namespace

LiveRepairs::Parallel LiveRepairs::loadOnConnections(sqlite3* db, std::vector<std::vector<LiveRepair>>& parts,
                                                     Slots& slots) {
  // Inside the caller's transaction, the rows must be that transaction's.
  if (uri_.empty() || loadThreads_ <= 1 || !sqlite3_get_autocommit(db)) return Parallel::kUnavailable;
  std::int64_t first = 0, last = -1;
  {
    store::Statement bounds(db, "SELECT min(rowid), max(rowid) FROM repairs");
    if (!bounds.step() || bounds.isNull(0)) return Parallel::kUnavailable;
    first = bounds.integer(0);
    last = bounds.integer(1);
  }
  if (last - first < kRowsForConnections || last - first >= kMostRowidsForSlots) return Parallel::kUnavailable;
  slots.first = first;
  slots.keys.assign(static_cast<std::size_t>(last - first + 1), SortKey{{0, 0, 0}, nullptr, 0});
  slots.marks.resize(static_cast<std::size_t>(last - first + 1));
  const std::int64_t ranges = kRangesPerThread * loadThreads_;
  const std::int64_t span = (last - first) / ranges + 1;

  std::mutex mu;
  std::condition_variable changed;
  unsigned fixed = 0;  // connections whose state is fixed (or that failed)
  bool failed = false, settled = false;
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> stop{false};
  std::vector<std::vector<LiveRepair>> done;
  auto work = [&] {
    LoadConnection conn(uri_);
    {
      std::lock_guard lock(mu);
      ++fixed;
      failed = failed || !conn.ok();
    }
    changed.notify_all();
    {
      // Nothing is read until every connection's state is known to be one.
      std::unique_lock lock(mu);
      changed.wait(lock, [&] { return settled; });
    }
    std::vector<std::vector<LiveRepair>> mine;
    bool broke = !conn.ok();
    if (!broke) {
      store::Statement st(conn.db(), "SELECT rowid, data FROM repairs NOT INDEXED WHERE rowid>=? AND rowid<? AND deleted=0");
      for (std::int64_t i = next++; i < ranges && !stop && st.ok(); i = next++) {
        std::vector<LiveRepair> chunk;
        chunk.reserve(static_cast<std::size_t>(span));
        st.reset();
        st.bind(1, first + i * span).bind(2, first + (i + 1) * span);
        while (st.step())
          chunk.push_back(liveEntry(decodeStoredRow(textOf(st, 1), RowLines::kForModel), st.integer(0)));
        if (st.failed()) break;
        for (const LiveRepair& e : chunk) slots.take(e);
        mine.push_back(std::move(chunk));
      }
      broke = !st.ok() || st.failed();
    }
    std::lock_guard lock(mu);
    failed = failed || broke;
    if (broke) stop = true;
    for (auto& c : mine) done.push_back(std::move(c));
  };
  std::vector<std::thread> workers;
  try {
    for (unsigned i = 0; i < loadThreads_; ++i) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // The system gives no more threads: those it gave do the work.
  }
  {
    std::unique_lock lock(mu);
    changed.wait(lock, [&] { return fixed == workers.size(); });
  }
  // Every connection fixed its state after version_ was read: when nothing
  // was committed since, all of them see that one state.
  const bool moved = dataVersion(db) != version_;
  {
    std::lock_guard lock(mu);
    settled = true;
    if (moved || failed || workers.empty()) stop = true;
  }
  changed.notify_all();
  for (std::thread& t : workers) t.join();
  if (moved) return Parallel::kMoved;
  if (failed || workers.empty()) return Parallel::kUnavailable;
  parts = std::move(done);
  return Parallel::kDone;
}

void LiveRepairs::load(sqlite3* db) {
  invalidate();
  // A commit from elsewhere in the middle costs one more try, then the
  // load on this connection alone, which cannot be overtaken.
  for (int attempt = 0; attempt < 2; ++attempt) {
    version_ = dataVersion(db);
    std::vector<std::vector<LiveRepair>> parts;
    Slots slots;
    const Parallel got = loadOnConnections(db, parts, slots);
    if (got == Parallel::kDone) {
      loaded_ = true;
      index(std::move(parts), &slots);
      return;
    }
    if (got == Parallel::kUnavailable) break;
  }
  invalidate();
  version_ = dataVersion(db);
  store::Statement st(db, "SELECT rowid, data FROM repairs WHERE deleted=0");
  std::vector<std::vector<LiveRepair>> parts = decodeRows(st);
  loaded_ = !st.failed();
  index(std::move(parts), nullptr);
}

void LiveRepairs::index(std::vector<std::vector<LiveRepair>>&& parts, Slots* slots) {
  std::size_t n = 0;
  for (const auto& c : parts) n += c.size();
  std::vector<SortKey> keys;
  keys.reserve(n);
  if (slots) {
    for (const SortKey& k : slots->keys)
      if (k.e) keys.push_back(k);
  } else {
    for (const auto& c : parts)
      for (const LiveRepair& e : c) keys.push_back(sortKeyOf(e, 0));
  }
  // The customers are numbered, and the rows indexed, while this thread
  // sorts; the entries stay where they are (moving a vector keeps them).
  auto number = [&] {
    byRow_.reserve(n);
    for (auto& c : parts)
      for (LiveRepair& e : c) {
        byRow_[e.rowid] = &e;
        numberCustomer(e);
        if (slots) slots->marks[static_cast<std::size_t>(e.rowid - slots->first)].customer = e.facts.customer;
      }
  };
  std::thread numbering;
  try {
    if (n > kBatchRows) numbering = std::thread(number);
  } catch (const std::system_error&) {
  }
  if (!numbering.joinable()) number();
  std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
    for (int i = 0; i < 3; ++i)
      if (a.w[i] != b.w[i]) return a.w[i] > b.w[i];
    return before(a.e->repair.CreatedAt, a.e->rowid, b.e->repair.CreatedAt, b.e->rowid);
  });
  if (numbering.joinable()) numbering.join();
  view_.reserve(n);
  marks_.reserve(n);
  for (const SortKey& k : keys) {
    view_.push_back(k.e);
    marks_.push_back(slots ? slots->marks[k.slot] : markOf(*k.e));
  }
  loadedChunks_ = std::move(parts);
}

std::vector<const LiveRepair*>::iterator LiveRepairs::slot(const std::string& createdAt, std::int64_t rowid) {
  return std::lower_bound(view_.begin(), view_.end(), 0, [&](const LiveRepair* e, int) {
    return before(e->repair.CreatedAt, e->rowid, createdAt, rowid);
  });
}

LiveRepair* LiveRepairs::fresh() {
  if (spare_.empty()) return &added_.emplace_back();
  LiveRepair* e = spare_.back();
  spare_.pop_back();
  return e;
}

void LiveRepairs::put(const Repair& r, std::int64_t rowid) {
  if (!loaded_) return;
  if (rowid == 0) {  // the row could not be found again: its entry cannot be either
    invalidate();
    return;
  }
  LiveRepair* e = nullptr;
  if (auto it = byRow_.find(rowid); it != byRow_.end()) {
    e = it->second;
    const auto at = slot(e->repair.CreatedAt, rowid);
    const auto mark = marks_.begin() + (at - view_.begin());
    const bool samePlace = !r.Deleted && e->repair.CreatedAt == r.CreatedAt;
    if (samePlace) {
      *e = liveEntry(r, rowid);
      numberCustomer(*e);
      *mark = markOf(*e);
      return;
    }
    view_.erase(at);
    marks_.erase(mark);
    if (r.Deleted) {
      byRow_.erase(it);
      *e = LiveRepair{};
      spare_.push_back(e);
      return;
    }
  } else {
    if (r.Deleted) return;
    e = fresh();
    byRow_[rowid] = e;
  }
  *e = liveEntry(r, rowid);
  numberCustomer(*e);
  const auto at = slot(r.CreatedAt, rowid);
  marks_.insert(marks_.begin() + (at - view_.begin()), markOf(*e));
  view_.insert(at, e);
}

std::vector<Repair> LiveRepairs::whole(sqlite3* db, std::span<const LiveRepair* const> entries) const {
  std::vector<Repair> out;
  out.reserve(entries.size());
  store::Statement st(db, "SELECT data FROM repairs WHERE rowid=?");
  for (const LiveRepair* e : entries) {
    st.reset();
    st.bind(1, e->rowid);
    out.push_back(st.step() ? decodeStoredRow(textOf(st, 0)) : e->repair);
  }
  return out;
}

const std::vector<const LiveRepair*>& LiveRepairs::ordered(sqlite3* db) {
  // Our own commits leave data_version as it is; another connection's do not.
  if (!loaded_ || dataVersion(db) != version_) load(db);
  return view_;
}

LiveRepairs& liveRepairs(store::Store& store, const store::Store::Held& held) {
  if (auto* model = dynamic_cast<LiveRepairs*>(store.cache(held))) return *model;
  auto made = std::make_unique<LiveRepairs>(defaultLoadThreads(), store.uri());
  LiveRepairs& model = *made;
  store.setCache(held, std::move(made));
  return model;
}

}  // namespace norvane::views
