// The repair list of the interface: every live repair that passes the
// query's filters, sorted, one page presented, and a money summary over all
// that passed. Works on the store's in-memory model under the lock, so the
// answer is one state of the store.
#pragma once

#include <cstdint>
#include <string>

#include "json/codec.h"
#include "store/store.h"

namespace norvane::views {

struct ListQuery {
  std::string period, from, to, filter, status, q, technician;
  bool unpaidOnly = false;
  std::string sort, dir;
  std::int64_t page = 1;
  std::int64_t pageSize = 25;
};

inline constexpr std::int64_t kMaxPageSize = 500;

// {"items", "total", "page", "pageSize", "summary"}, the page being
// pageOf(total, page, pageSize, kMaxPageSize) of views/paging.h. Never fails.
json::Object List(store::Store& store, const ListQuery& query);

}  // namespace norvane::views
