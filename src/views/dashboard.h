// The dashboard document: a period's activity and money, the period before
// it with differences and percentage changes, a per-day series for the
// chart, the statuses deposited in the period, the workshop's present
// counters and the six most recently moved repairs. Computed from the
// store's in-memory model under the lock, so it describes one state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.h"
#include "store/store.h"
#include "views/live_repairs.h"
#include "views/periods.h"

namespace norvane::views {

struct Totals {
  std::int64_t Deposited = 0, Completed = 0, NotRepaired = 0, Revenue = 0, Collected = 0, PartsCost = 0,
               OtherCost = 0, Margin = 0;
};

// The totals of one window [from, to), with one point per shop day of the
// window when asked. add() takes in one repair.
class Series {
 public:
  Series(Seconds from, Seconds to, bool withDays);
  void add(const views::LiveRepair& lr);
  const Totals& totals() const { return totals_; }
  // The day points, oldest first, with their day keys.
  std::vector<std::pair<std::string, Totals>> days() const;

 private:
  Totals* dayOf(std::int64_t t);
  std::int64_t from_, to_, firstDay_;
  bool withDays_;
  Seconds dayStart_;
  Totals totals_;
  std::vector<Totals> days_;
};

// Percentage change rounded to a tenth, halves up; 0 from 0 to 0; nullopt
// from 0 to anything else.
std::optional<double> pct(std::int64_t current, std::int64_t previous);

// The six repairs with the greatest statusChanged text, in the order (ties
// included) that the exchange procedure gives: for each position i, every
// later j whose text is greater than the one now at i is swapped in.
std::vector<const views::LiveRepair*> latestSix(std::vector<const views::LiveRepair*> repairs);

// The document as JSON text, by the codec's rules (views/json_writer.h).
// Takes the lock. Fails only with "PERIOD_TOO_LONG" (a custom period of
// more than kMaxCustomDays days, refused before anything is read: its day
// series would grow with the period); a database failure reads as an
// empty store.
Result<std::string> Dashboard(store::Store& store, const std::string& period, const std::string& from,
                              const std::string& to);
Result<std::string> Dashboard(store::Store& store, const std::string& period, const std::string& from,
                              const std::string& to, Seconds now);

}  // namespace norvane::views
