/*
 * Starts child programs with posix_spawn, their outputs going to temporary files, and collects
 * their exit status. The one-shot run is a background process that is waited for without a signal,
 * so both share the same waiting and clean-up. The raw wait status is stored once the child is
 * reaped, and later calls answer from it instead of waiting again.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace norvane::testing {
namespace {

// Inherited entries whose name is in changes are left out first, then the new values are added, so
// a changed variable does not appear twice and a nullopt one is simply gone.
std::vector<std::string> childEnv(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (!changes.count(name)) env.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) env.push_back(name + "=" + *value);
  return env;
}

// The pointers borrow the strings' own buffers, so v must outlive the result and stay unchanged.
// The closing null marks the end of the array for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& v) {
  std::vector<char*> p;
  for (auto& s : v) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

pid_t spawn(std::vector<std::string> argv, const EnvChanges& changes, const std::string& inPath,
            const std::string& outPath, const std::string& errPath) {
  std::vector<std::string> env = childEnv(changes);
  auto argp = pointers(argv);
  auto envp = pointers(env);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, argp[0], &fa, nullptr, argp.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// On Linux a raw status of 768 is a normal exit with code 3; death by a signal gives -1.
int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::string tempName(const char* what) {
  // The number grows with each name, so a process's first child gets "-1.out" and "-2.err".
  static int counter = 0;
  return (std::filesystem::temp_directory_path() /
          ("norvane-proc-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + what))
      .string();
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const EnvChanges& env,
                         const std::string& stdinPath) {
  BackgroundProcess p(argv, env, stdinPath);
  ProcessResult r;
  // Signal 0 means that nothing is sent: the child has two minutes to end by itself before stop
  // kills it.
  r.exitCode = p.stop(0, std::chrono::minutes(2));
  r.out = p.out();
  r.err = p.err();
  return r;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const EnvChanges& env,
                                     const std::string& stdinPath)
    : outPath_(tempName(".out")), errPath_(tempName(".err")) {
  pid_ = spawn(argv, env, stdinPath, outPath_, errPath_);
}

BackgroundProcess::~BackgroundProcess() {
  if (pid_ > 0 && running()) stop(SIGKILL, std::chrono::seconds(5));
  std::remove(outPath_.c_str());
  std::remove(errPath_.c_str());
}

bool BackgroundProcess::running() {
  if (pid_ <= 0) return false;
  if (status_ != -1) return false;
  int st = 0;
  // A successful waitpid reaps the child and its status can't be fetched again, so it is kept in
  // status_, where -1 stands for not reaped yet.
  if (waitpid(pid_, &st, WNOHANG) == pid_) {
    status_ = st;
    return false;
  }
  return true;
}

int BackgroundProcess::stop(int sig, std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  // Once the child is reaped the system may give its pid to another process, so no signal is sent
  // after that.
  if (status_ == -1 && sig != 0) kill(pid_, sig);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (running()) {
    // SIGKILL can't be caught or ignored, so the blocking wait that follows gets the status. The
    // result is -1, which tells a forced end from a normal exit.
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
    status_ = st;
    return -1;
  }
  return exitCodeOf(status_);
}

std::string BackgroundProcess::out() const { return readFileBytes(outPath_); }
std::string BackgroundProcess::err() const { return readFileBytes(errPath_); }

std::string builtProgram(const std::string& name) { return std::string(NORVANE_BIN_DIR) + "/" + name; }

}  // namespace norvane::testing
