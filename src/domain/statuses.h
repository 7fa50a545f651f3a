// The seven repair statuses and their groups, defined once for every rule
// and list of the program (the interface's lib/statuses.js holds the same
// groups; a test compares them).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::domain {

// A status as a small number, each named as its stored text; Other stands
// for any other text (a status this program does not know).
enum class Stage : std::uint8_t {
  DEPOSITED, QUEUED, IN_PROGRESS, WAITING_PART, COMPLETED, PICKED_UP, NOT_REPAIRED, Other
};

// The stored text of each status, indexed by its Stage.
inline constexpr std::array<std::string_view, 7> kStatusNames{
    "DEPOSITED", "QUEUED", "IN_PROGRESS", "WAITING_PART", "COMPLETED", "PICKED_UP", "NOT_REPAIRED"};

// The stage a status text names (Other for any other text).
constexpr Stage stageOf(std::string_view status) {
  for (std::size_t i = 0; i < kStatusNames.size(); ++i)
    if (status == kStatusNames[i]) return static_cast<Stage>(i);
  return Stage::Other;
}

// open: still being worked on (a repair is taken in with one of these);
// workshop: still in the shop, the board's columns; final: repaired,
// waiting or handed back.
inline constexpr Stage kOpenStages[] = {Stage::DEPOSITED, Stage::QUEUED, Stage::IN_PROGRESS, Stage::WAITING_PART};
inline constexpr Stage kWorkshopStages[] = {Stage::DEPOSITED, Stage::QUEUED, Stage::IN_PROGRESS,
                                            Stage::WAITING_PART, Stage::COMPLETED};
inline constexpr Stage kFinalStages[] = {Stage::COMPLETED, Stage::PICKED_UP};

struct StatusGroup {
  std::string_view name;  // as the list's filter and the interface name it
  std::span<const Stage> stages;
};
inline constexpr StatusGroup kStatusGroups[] = {
    {"open", kOpenStages}, {"workshop", kWorkshopStages}, {"final", kFinalStages}};

constexpr bool inGroup(std::span<const Stage> group, Stage s) {
  for (Stage g : group)
    if (g == s) return true;
  return false;
}

// The stored texts of a group's statuses, in its order.
inline std::vector<std::string> statusNames(std::span<const Stage> group) {
  std::vector<std::string> names;
  for (Stage s : group) names.emplace_back(kStatusNames[static_cast<std::size_t>(s)]);
  return names;
}

}  // namespace norvane::domain
