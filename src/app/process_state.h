// The state that exists for the whole process, set once before start-up and
// never replaced: the shop's time zone, the sync wake-up queue, the list
// filter groups and the cloud base URL. Every accessor is safe from any
// thread; the first call (made by initProcessState) settles the value.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/wake_queue.h"

namespace norvane::app {

// A fixed offset zone without daylight saving.
struct ShopZone {
  std::string name;
  int offsetSeconds;
};

// "Africa/Algiers", 3600 seconds east of UTC, whatever the PC's own zone.
const ShopZone& shopZone();

// The one queue between the API (sender) and the sync worker (receiver).
WakeQueue& syncWake();

// The statuses a repair can be taken in with, in workflow order.
const std::vector<std::string>& openStatuses();

// List filter name to the status codes it keeps; "all" keeps every status
// and so has no entry with statuses.
const std::map<std::string, std::vector<std::string>>& statusFilters();

// The cloud's base URL without trailing slashes: "NORVANE_SERVER" when set
// and not empty, else the built-in default. An http:// value is taken as
// given; the sync client refuses it unless its host is this computer.
const std::string& cloudBaseURL();

inline constexpr char kDefaultCloudBaseURL[] = "https://cloud.norvane-software.dz";

// Removes every trailing '/'.
std::string trimRightSlash(std::string s);

// Settles every item above, in start-up order. Call once, first thing.
void initProcessState();

}  // namespace norvane::app
