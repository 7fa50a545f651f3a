/*
 * Turns two environment variables into the cloud settings; a server of slashes alone, such as
 * "//", trims to empty, so cloudBaseURL then gives the default.
 */
#include "app/cloud_url.h"

#include "platform/folders.h"

namespace norvane::app {

std::string trimRightSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

sync::CloudEnvironment cloudEnvironment() {
  sync::CloudEnvironment env;
  env.server = trimRightSlash(platform::getEnv("NORVANE_SERVER"));
  env.token = platform::getEnv("NORVANE_TOKEN");
  return env;
}

std::string cloudBaseURL() {
  std::string server = cloudEnvironment().server;
  return server.empty() ? std::string(kDefaultCloudBaseURL) : server;
}

}  // namespace norvane::app
