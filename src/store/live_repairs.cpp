#include "store/live_repairs.h"

#include "store/sql.h"

namespace norvane::store {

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
    byId_[id] = Entry{std::move(r), rowid};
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
    byId_[r.ID] = Entry{r, rowid};
  }
  viewStale_ = true;
}

const std::vector<const Repair*>& LiveRepairs::ordered(sqlite3* db) {
  // Our own commits leave data_version as it is; another connection's do not.
  if (!loaded_ || dataVersion(db) != version_) load(db);
  if (viewStale_) {
    view_.clear();
    view_.reserve(idOf_.size());
    for (const auto& [key, id] : idOf_) view_.push_back(&byId_.at(id).repair);
    viewStale_ = false;
  }
  return view_;
}

}  // namespace norvane::store
