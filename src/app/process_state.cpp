/*
 * Keeps process-wide values in function-local statics: the first call builds one, concurrent first
 * calls still build it once, and later calls return the same object. initProcessState makes those
 * first calls early, which also fixes the moment the environment is read.
 */
#include "app/process_state.h"

#include "platform/folders.h"

namespace norvane::app {

const ShopZone& shopZone() {
  static const ShopZone zone{"Africa/Algiers", 3600};
  return zone;
}

WakeQueue& syncWake() {
  static WakeQueue queue;
  return queue;
}

const std::vector<std::string>& openStatuses() {
  static const std::vector<std::string> statuses{"DEPOSITED", "QUEUED", "IN_PROGRESS",
                                                 "WAITING_PART"};
  return statuses;
}

const std::map<std::string, std::vector<std::string>>& statusFilters() {
  // Groups overlap, so a status does not lead back to one filter: WAITING_PART is in waiting, open
  // and workshop. The open group repeats the list in openStatuses and has to change with it.
  static const std::map<std::string, std::vector<std::string>> filters{
      {"all", {}},
      {"deposited", {"DEPOSITED"}},
      {"waiting", {"QUEUED", "WAITING_PART"}},
      {"in_progress", {"IN_PROGRESS"}},
      {"repaired", {"COMPLETED"}},
      {"picked_up", {"PICKED_UP"}},
      {"not_repaired", {"NOT_REPAIRED"}},
      {"open", {"DEPOSITED", "QUEUED", "IN_PROGRESS", "WAITING_PART"}},
      {"workshop", {"DEPOSITED", "QUEUED", "IN_PROGRESS", "WAITING_PART", "COMPLETED"}},
  };
  return filters;
}

std::string trimRightSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

const std::string& cloudBaseURL() {
  static const std::string url = [] {
    std::string env = platform::getEnv("NORVANE_SERVER");
    return env.empty() ? std::string(kDefaultCloudBaseURL) : trimRightSlash(env);
  }();
  return url;
}

void initProcessState() {
  shopZone();
  openStatuses();
  statusFilters();
  syncWake();
  cloudBaseURL();
}

}  // namespace norvane::app
