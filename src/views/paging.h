// One page of a list that the API answers in pages (the repair list, the
// customer directory): the page number and size a request asked for made
// sensible, and which rows that page shows. Pure functions; any numbers,
// however large or negative, give an answer without overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "json/codec.h"

namespace norvane::views {

inline constexpr std::int64_t kDefaultPageSize = 25;
// For a list whose pages may be of any size.
inline constexpr std::int64_t kNoPageSizeBound = std::numeric_limits<std::int64_t>::max();

struct Page {
  std::int64_t number = 1;  // as answered: 1 or more
  std::int64_t size = kDefaultPageSize;
  std::int64_t total = 0;  // rows in the whole list
  std::int64_t start = 0;  // the page's rows are [start, end) of the list
  std::int64_t end = 0;
};

// The page `page` of size `size` over `total` rows: a page below 1 is page
// 1, a size below 1 is kDefaultPageSize and one above maxSize is maxSize
// (maxSize >= 1). A page past the end shows no rows.
inline Page pageOf(std::int64_t total, std::int64_t page, std::int64_t size, std::int64_t maxSize) {
  Page p;
  p.number = page < 1 ? 1 : page;
  p.size = size < 1 ? kDefaultPageSize : size > maxSize ? maxSize : size;
  p.total = total;
  // (number - 1) * size is computed only when it cannot pass total.
  p.start = (p.number - 1) > total / p.size ? total : (p.number - 1) * p.size;
  p.end = p.size > total - p.start ? total : p.start + p.size;
  return p;
}

// The page's rows as a JSON array, each written by toJson(row).
template <class Row, class ToJson>
json::Object pageItems(const std::vector<Row>& rows, const Page& p, ToJson toJson) {
  json::Object items = json::Object::array();
  for (std::int64_t i = p.start; i < p.end; ++i) items.push_back(toJson(rows[static_cast<std::size_t>(i)]));
  return items;
}

}  // namespace norvane::views
