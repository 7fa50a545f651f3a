// A repair row read straight from its text, without building a JSON
// document first: the model decodes every stored row at start, and the
// document (one allocation per member and line) was most of that work.
// Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string_view>

#include "domain/repair_record.h"

namespace norvane::domain {

// What of the lines to build: all of them, or only what the model's facts
// read of them (a cost's type and amount, a payment's amount and time; no
// status events), the rest being dropped from the model's record anyway.
enum class RowLines { kWhole, kForModel };

// The record of a row written the way repairToJson and json::dump write
// one (its members in that order, optional ones left out or not, no white
// space), or nullopt for any other text, which scanRepair then reads. When
// it answers, the record is what scanRepair gives for the same text (with
// kForModel: the same but for the line members named above, so liveEntry
// of either is the same entry).
std::optional<Repair> readStoredRow(std::string_view text, RowLines lines = RowLines::kWhole);

// readStoredRow, else scanRepair.
Repair decodeStoredRow(std::string_view text, RowLines lines = RowLines::kWhole);

}  // namespace norvane::domain
