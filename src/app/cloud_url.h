// The cloud account's settings as the environment gives them.
#pragma once

#include <string>

#include "sync/cloud_account.h"

namespace norvane::app {

inline constexpr char kDefaultCloudBaseURL[] = "https://cloud.norvane-software.dz";

// NORVANE_SERVER without its trailing slashes and NORVANE_TOKEN, each
// empty when unset or empty, read afresh at each call; Bootstrap reads
// them once and gives them to the one sync::CloudAccounts the server and
// the worker share. An http:// server is taken as given; the sync client
// refuses it unless its host is this computer.
sync::CloudEnvironment cloudEnvironment();

// The cloud's base URL the environment names: NORVANE_SERVER as
// cloudEnvironment reads it, else the built-in default.
std::string cloudBaseURL();

// Removes every trailing '/'.
std::string trimRightSlash(std::string s);

}  // namespace norvane::app
