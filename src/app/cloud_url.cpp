#include "app/cloud_url.h"

#include "platform/folders.h"

namespace norvane::app {

std::string trimRightSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::string cloudBaseURL() {
  std::string env = platform::getEnv("NORVANE_SERVER");
  return env.empty() ? std::string(kDefaultCloudBaseURL) : trimRightSlash(env);
}

}  // namespace norvane::app
