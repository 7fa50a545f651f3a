// The cloud address the program pushes to, as the environment gives it.
#pragma once

#include <string>

namespace norvane::app {

// The cloud's base URL without trailing slashes: "NORVANE_SERVER" when set
// and not empty, else the built-in default, read afresh at each call;
// Bootstrap reads it once and gives it to the sync client. An http:// value
// is taken as given; the sync client refuses it unless its host is this
// computer.
std::string cloudBaseURL();

inline constexpr char kDefaultCloudBaseURL[] = "https://cloud.norvane-software.dz";

// Removes every trailing '/'.
std::string trimRightSlash(std::string s);

}  // namespace norvane::app
