#include "store/live_repairs.h"

#include "store/finance.h"
#include "store/sql.h"
#include "store/text.h"
#include "store/times.h"

namespace norvane::store {
namespace {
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
  return Stage::Other;
}

RepairFacts factsOf(const Repair& r) {
  RepairFacts f;
  f.stage = stageOf(r.Status);
  f.done = f.stage == Stage::Completed || f.stage == Stage::PickedUp;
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
  for (const Payment& p : r.Payments) f.paymentTimes.push_back(seconds(p.ReceivedAt));
  f.searchText = foldSearch(r.Reference + " " + r.DeviceModel + " " + r.Issue + " " + r.CustomerName);
  f.customerKey = r.CustomerPhone.empty() ? "name:" + lowerText(r.CustomerName) : r.CustomerPhone;
  return f;
}

std::int64_t LiveRepairs::dataVersion(sqlite3* db) {
  Statement st(db, "PRAGMA data_version");
  return st.step() ? st.integer(0) : -1;
}

void LiveRepairs::invalidate() {
  loaded_ = false;
  byId_.clear();
  idOf_.clear();
  view_.clear();
  viewStale_ = true;
}

void LiveRepairs::load(sqlite3* db) {
  invalidate();
  version_ = dataVersion(db);
  Statement st(db, "SELECT rowid, data FROM repairs WHERE deleted=0");
  while (st.step()) {
    Repair r = scanRepair(st.text(1));
    const std::int64_t rowid = st.integer(0);
    const std::string id = r.ID;
    idOf_[{r.CreatedAt, rowid}] = id;
    RepairFacts facts = factsOf(r);
    byId_[id] = LiveRepair{std::move(r), std::move(facts), rowid};
  }
  loaded_ = !st.failed();
}

void LiveRepairs::put(const Repair& r, std::int64_t rowid) {
  if (!loaded_) return;
  if (auto it = byId_.find(r.ID); it != byId_.end()) {
    idOf_.erase({it->second.repair.CreatedAt, it->second.rowid});
    byId_.erase(it);
  }
  if (!r.Deleted) {
    idOf_[{r.CreatedAt, rowid}] = r.ID;
    byId_[r.ID] = LiveRepair{r, factsOf(r), rowid};
  }
  viewStale_ = true;
}

const std::vector<const LiveRepair*>& LiveRepairs::ordered(sqlite3* db) {
  // Our own commits leave data_version as it is; another connection's do not.
  if (!loaded_ || dataVersion(db) != version_) load(db);
  if (viewStale_) {
    view_.clear();
    view_.reserve(idOf_.size());
    for (const auto& [key, id] : idOf_) view_.push_back(&byId_.at(id));
    viewStale_ = false;
  }
  return view_;
}

}  // namespace norvane::store
