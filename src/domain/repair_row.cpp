#include "domain/repair_row.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "json/row_walk.h"

namespace norvane::domain {
namespace {

// What the model's facts read: every member of the record itself, a
// cost's type and amount, a payment's amount and time, no status event.
// The rest is only checked.
struct ModelReads {
  template <class M>
  constexpr bool operator()(M Repair::*) const { return true; }
  constexpr bool operator()(std::vector<StatusEvent> Repair::*) const { return false; }
  constexpr bool operator()(std::string Cost::* m) const { return m == &Cost::Type; }
  constexpr bool operator()(std::int64_t Cost::*) const { return true; }
  constexpr bool operator()(std::string Payment::* m) const { return m == &Payment::ReceivedAt; }
  constexpr bool operator()(std::int64_t Payment::*) const { return true; }
  template <class M>
  constexpr bool operator()(M StatusEvent::*) const { return false; }
};

template <class Keep>
std::optional<Repair> read(std::string_view text) {
  Repair r;
  if (!json::walkRow<json::RowMode::kAsRead, Keep>(text, &r, kRepairFields)) return std::nullopt;
  return r;
}

}  // namespace

std::optional<Repair> readStoredRow(std::string_view text, RowLines lines) {
  return lines == RowLines::kWhole ? read<json::KeepAll>(text) : read<ModelReads>(text);
}

Repair decodeStoredRow(std::string_view text, RowLines lines) {
  if (auto r = readStoredRow(text, lines)) return std::move(*r);
  return scanRepair(text);
}

}  // namespace norvane::domain
