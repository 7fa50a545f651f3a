#include "backup/stored_row.h"

#include <string_view>

#include "domain/repair_record.h"
#include "json/row_walk.h"

namespace norvane::backup {

bool isCanonicalRepairRow(std::string_view text) {
  // A record without an id is one a restore leaves out.
  constexpr std::string_view kIdOpens = "{\"id\":\"";
  if (!text.starts_with(kIdOpens) || text.substr(kIdOpens.size(), 1) == "\"") return false;
  return json::walkRow<json::RowMode::kAsWritten>(text, static_cast<domain::Repair*>(nullptr), domain::kRepairFields);
}

}  // namespace norvane::backup
