// Clean-up that outlives a test process ended in any way (a crash, a kill
// by ctest's timeout): a shell that waits for the end of a pipe only this
// process holds, then runs its script. Linux only.
#pragma once

#include <string>

#include "base/error.h"

namespace norvane::testing {

// v as one word for /bin/sh, in single quotes.
std::string shellQuoted(const std::string& v);

struct Watchdog {
  int pid = -1;   // the shell's
  int pipe = -1;  // the writing end: closing it (or this process's end) runs the script
};

// Starts `/bin/sh -c` reading the pipe to its end, then running script
// with its outputs to /dev/null. The writing end is close-on-exec, so no
// child of this process keeps the script from running. Error: what failed.
Result<Watchdog> startWatchdog(const std::string& script);

}  // namespace norvane::testing
