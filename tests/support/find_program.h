// Finds a program on PATH, for tests that run the system's own tools (the
// process helpers start a full path, not a name).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace norvane::testing {

// The full path of an executable called name on PATH, or empty.
inline std::string findProgram(const std::string& name) {
  const char* path = ::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace norvane::testing
