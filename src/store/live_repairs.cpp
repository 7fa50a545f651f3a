/*
 * Keeps the live repairs decoded and sorted in memory, with the figures derived from each worked
 * out in advance. A read through ordered reloads everything when SQLite's data_version differs
 * from the one noted at the last load, while put applies single saved records in place. The
 * entries live in loadedChunks_ and added_; view_, byRow_ and spare_ only point to them. Entries
 * drop their costs, payments and history to save memory, so whole reads the rows again for callers
 * that need those.
 */
#include "store/live_repairs.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "store/finance.h"
#include "store/sql.h"
#include "store/text.h"
#include "store/times.h"

namespace norvane::store {
namespace {
// An empty or unreadable time gives no value rather than 0, which would pass for a date in 1970.
std::optional<std::int64_t> seconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  auto t = parseISO(text);
  if (!t) return std::nullopt;
  return t->time_since_epoch().count();
}
}  // namespace

Stage stageOf(const std::string& s) {
  static const std::pair<const char*, Stage> stages[] = {
      {"DEPOSITED", Stage::Deposited}, {"QUEUED", Stage::Queued},       {"IN_PROGRESS", Stage::InProgress},
      {"WAITING_PART", Stage::WaitingPart}, {"COMPLETED", Stage::Completed}, {"PICKED_UP", Stage::PickedUp},
      {"NOT_REPAIRED", Stage::NotRepaired}};
  for (const auto& [name, stage] : stages)
    if (s == name) return stage;
  // An unknown status ends up neither done nor open, because Other comes after WaitingPart in the
  // enum.
  return Stage::Other;
}

RepairFacts factsOf(const Repair& r) {
  RepairFacts f;
  f.stage = stageOf(r.Status);
  f.done = f.stage == Stage::Completed || f.stage == Stage::PickedUp;
  // Relies on the enum's order: Deposited, Queued, InProgress and WaitingPart must stay first,
  // with nothing else among them.
  f.open = f.stage <= Stage::WaitingPart;
  const Finance fin = computeFinance(r);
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
    // An unreadable time is stored as an empty value, not skipped, so index i means the same
    // payment in both vectors.
    f.paymentTimes.push_back(seconds(p.ReceivedAt));
    f.paymentAmounts.push_back(p.Amount);
  }
  f.searchText = foldSearch(r.Reference + " " + r.DeviceModel + " " + r.Issue + " " + r.CustomerName + " " + r.Imei);
  // Customers without a phone share a key when their names differ only in case. The prefix keeps
  // such a key apart from a phone number.
  f.customerKey = r.CustomerPhone.empty() ? "name:" + lowerText(r.CustomerName) : r.CustomerPhone;
  return f;
}

// The facts must be computed first, since they read the payments that are then dropped from the
// kept record.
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
  // With equal creation times, rowid 7 comes before rowid 5. As rowids are unique, no two entries
  // tie, which lets slot find an exact position.
  if (const int c = createdA.compare(createdB); c != 0) return c > 0;
  return rowA > rowB;
}
}  // namespace

std::int64_t LiveRepairs::dataVersion(sqlite3* db) {
  Statement st(db, "PRAGMA data_version");
  return st.step() ? st.integer(0) : -1;
}

// The pointers are dropped together with the entries they point to; keeping any of them would
// leave it dangling.
void LiveRepairs::invalidate() {
  loaded_ = false;
  view_.clear();
  byRow_.clear();
  spare_.clear();
  added_.clear();
  loadedChunks_.clear();
}

// hardware_concurrency may return 0 when the count is unknown, which becomes 1; 16 cores become 8.
unsigned defaultLoadThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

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
  for (const Row& row : rows) out.push_back(liveEntry(scanRepair(row.data), row.rowid));
  return out;
}
}  // namespace

std::vector<std::vector<LiveRepair>> LiveRepairs::decodeRows(Statement& st) {
  std::vector<std::vector<LiveRepair>> done;
  bool more = true;  // a step past the last row would run the query again
  // Reads up to 256 rows; an empty batch means the end. 600 rows give batches of 256, 256 and 88,
  // then an empty one.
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
  // With 8 threads at most 16 batches wait, which is 4096 rows.
  const std::size_t most = 2 * static_cast<std::size_t>(loadThreads_);
  auto work = [&] {
    // Each worker gathers its results privately and takes the lock again only at its end, so
    // decoding never holds up the others.
    std::vector<std::vector<LiveRepair>> mine;
    for (;;) {
      Batch b;
      {
        std::unique_lock lock(mu);
        changed.wait(lock, [&] { return !queue.empty() || finished; });
        // The wait ended with nothing queued, so reading is finished. Batches still queued when
        // finished is set are decoded before the workers stop.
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
  // The first batch has not been moved out yet, so this thread can still decode from the start.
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
  // The workers use this function's locals by reference, and done is complete only once they have
  // all ended.
  for (std::thread& t : workers) t.join();
  return done;
}

void LiveRepairs::load(sqlite3* db) {
  invalidate();
  // Noted before the rows are read: if another connection commits in between, the next ordered
  // sees a different number and reloads.
  version_ = dataVersion(db);
  Statement st(db, "SELECT rowid, data FROM repairs WHERE deleted=0");
  loadedChunks_ = decodeRows(st);
  // After a failed read the model counts as not loaded, so the next ordered tries again.
  loaded_ = !st.failed();
  std::size_t n = 0;
  for (const auto& c : loadedChunks_) n += c.size();
  view_.reserve(n);
  byRow_.reserve(n);
  for (auto& c : loadedChunks_)
    for (LiveRepair& e : c) {
      view_.push_back(&e);
      byRow_[e.rowid] = &e;
    }
  std::sort(view_.begin(), view_.end(), [](const LiveRepair* a, const LiveRepair* b) {
    return before(a->repair.CreatedAt, a->rowid, b->repair.CreatedAt, b->rowid);
  });
}

std::vector<const LiveRepair*>::iterator LiveRepairs::slot(const std::string& createdAt, std::int64_t rowid) {
  // The 0 is a dummy, as lower_bound insists on a value; the comparison uses the captured creation
  // time and rowid instead.
  return std::lower_bound(view_.begin(), view_.end(), 0, [&](const LiveRepair* e, int) {
    return before(e->repair.CreatedAt, e->rowid, createdAt, rowid);
  });
}

LiveRepair* LiveRepairs::fresh() {
  // A deque's emplace_back does not move existing elements, so pointers to earlier entries stay
  // valid.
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
    const bool samePlace = !r.Deleted && e->repair.CreatedAt == r.CreatedAt;
    if (samePlace) {
      *e = liveEntry(r, rowid);
      return;
    }
    // Must come before the entry is overwritten, because the search needs the creation time under
    // which the view was sorted.
    view_.erase(slot(e->repair.CreatedAt, rowid));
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
  view_.insert(slot(r.CreatedAt, rowid), e);
}

namespace {
// The row's text where SQLite holds it, not copied.
std::string_view textOf(const Statement& st, int column) {
  // The text is fetched before its byte count, the order SQLite asks for. The view is valid only
  // until the statement is stepped or reset.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), column));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st.raw(), column))) : std::string_view();
}
}  // namespace

std::vector<Repair> LiveRepairs::whole(sqlite3* db, std::span<const LiveRepair* const> entries) const {
  std::vector<Repair> out;
  out.reserve(entries.size());
  Statement st(db, "SELECT data FROM repairs WHERE rowid=?");
  for (const LiveRepair* e : entries) {
    st.reset();
    st.bind(1, e->rowid);
    // If the row cannot be read, the kept record stands in, without its costs, payments and
    // history.
    out.push_back(st.step() ? scanRepair(textOf(st, 0)) : e->repair);
  }
  return out;
}

const std::vector<const LiveRepair*>& LiveRepairs::ordered(sqlite3* db) {
  // Our own commits leave data_version as it is; another connection's do not.
  if (!loaded_ || dataVersion(db) != version_) load(db);
  return view_;
}

}  // namespace norvane::store
