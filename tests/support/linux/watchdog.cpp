/*
 * Starts a shell that blocks reading a pipe and runs the given script once every writing end is
 * closed, which the kernel does even when the owner is killed.
 */
#include "support/watchdog.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace norvane::testing {

std::string shellQuoted(const std::string& v) {
  std::string out = "'";
  for (char c : v) {
    // Closes the quote, adds an escaped one and reopens: it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

Result<Watchdog> startWatchdog(const std::string& script) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return err("cannot make the watchdog's pipe");
  std::vector<std::string> argv = {"/bin/sh", "-c", "while read -r _; do :; done; " + script};
  std::vector<char*> argp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The copy on descriptor 0 loses close-on-exec, while the writing end keeps it; a shell holding
  // that end would never see end of file.
  posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argp[0], &fa, nullptr, argp.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[0]);
  if (spawned != 0) {
    close(fds[1]);
    return err("cannot start the watchdog");
  }
  // The caller now owns both: closing the pipe triggers the script, and the pid needs a waitpid.
  return Watchdog{pid, fds[1]};
}

}  // namespace norvane::testing
