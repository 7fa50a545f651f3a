/*
 * Environment variables are tried first and fallbacks follow, with an empty string meaning both
 * unset and unknown, so a variable set to nothing falls through like a missing one.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace norvane::platform {

std::string getEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string homeDir() {
  std::string home = getEnv("HOME");
  if (!home.empty()) return home;
  // HOME may be unset under service managers; the password database still knows.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no limit to report, so a fixed size stands in.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string userDataFallback() {
  std::string xdg = getEnv("XDG_DATA_HOME");
  if (!xdg.empty()) return xdg;
  std::string home = homeDir();
  return home.empty() ? std::string() : joinPath({home, ".local", "share"});
}

std::string tempDir() {
  std::string t = getEnv("TMPDIR");
  return t.empty() ? std::string("/tmp") : t;
}

bool makeDirs(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::size_t pos = 0;
  while (true) {
    // Searching from pos + 1 skips a leading slash: "/a/b" makes "/a", then "/a/b" once find
    // returns npos.
    pos = path.find('/', pos + 1);
    std::string prefix = path.substr(0, pos);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) break;
  }
  // EEXIST was accepted above even for a plain file, so this last check decides.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string joinPath(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty() && out.back() != '/') out += '/';
    out += p;
  }
  return out;
}

}  // namespace norvane::platform
