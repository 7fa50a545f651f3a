// Runs the project's own binaries from tests: the real executables, started
// as a user would start them.
#pragma once

#include "support/eventually.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace norvane::testing {

struct ProcessResult {
  int exitCode = -1;  // -1 when killed by a signal or not started
  std::string out;
  std::string err;
};

// Environment changes for a child: a value sets the variable, nullopt
// removes it; everything else is inherited.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Runs argv to its end and captures both outputs. Standard input reads the
// file at stdinPath (empty by default).
ProcessResult runProcess(const std::vector<std::string>& argv, const EnvChanges& env = {},
                         const std::string& stdinPath = "/dev/null");

// A child left running: outputs go to files read on demand.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::vector<std::string>& argv, const EnvChanges& env,
                    const std::string& stdinPath = "/dev/null");
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool running();
  // Sends sig and waits up to timeout for the exit; the exit code, or -1.
  int stop(int sig, std::chrono::milliseconds timeout);
  std::string out() const;
  std::string err() const;
  // For signals that do not end it (SIGSTOP, SIGCONT).
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string outPath_, errPath_;
};

// The path of a program built beside the tests.
std::string builtProgram(const std::string& name);

}  // namespace norvane::testing
