/*
 * Normalises what intake and editing store about a device, and matches an IMEI by its last digits.
 * imeiTailQuery reduces a query to bare digits, the form imeiEndsWith needs, since a tail holding
 * anything else never matches.
 */
#include "domain/device_details.h"

#include <algorithm>

#include "base/text.h"

namespace norvane::domain {

std::string cleanImei(std::string_view s) { return trimSpace(cutUtf8(trimSpace(s), kMaxImeiBytes)); }

std::string cleanConditionNote(std::string_view s) {
  return trimSpace(cutUtf8(trimSpace(s), kMaxConditionNoteBytes));
}

std::vector<std::string> cleanCondition(const std::vector<std::string>& codes) {
  std::vector<std::string> kept;
  // Looping over the known list, not the input, is what orders the result and drops repeats.
  for (std::string_view known : kConditionCodes)
    if (std::find(codes.begin(), codes.end(), known) != codes.end()) kept.emplace_back(known);
  return kept;
}

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string imeiTailQuery(std::string_view q) {
  std::string digits;
  for (char c : q) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (!isDigit(c)) return {};
    digits += c;
  }
  return digits.size() >= 4 ? digits : std::string();
}

bool imeiEndsWith(std::string_view imei, std::string_view tail) {
  if (tail.empty()) return false;
  // Walked from the end: no copy of the digits per repair searched.
  std::size_t want = tail.size();
  // Tail "4567" against "12-45 67" compares 7, 6, 5, 4, skipping the space.
  for (std::size_t i = imei.size(); i-- > 0 && want > 0;) {
    if (!isDigit(imei[i])) continue;
    if (imei[i] != tail[want - 1]) return false;
    --want;
  }
  return want == 0;
}

}  // namespace norvane::domain
