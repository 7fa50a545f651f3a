// The Linux pieces behind single_instance.h, with their paths passed in so
// they can be exercised side by side in one process.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace norvane::platform::linux_impl {

struct InstancePaths {
  std::string lock;    // held with flock for the life of the first copy
  std::string socket;  // where the first copy listens for present requests
};

// Under runtimeDir when it is set (it is private to the user already),
// else under tempDir with the user id in the names, since that folder is
// shared by every user of the machine.
InstancePaths instancePaths(const std::string& runtimeDir, const std::string& tempDir, unsigned uid);

enum class Claim {
  First,      // this process now holds the lock
  Taken,      // another live process holds it
  Unchecked,  // the lock file could not be opened
};

// Tries to take the lock at lockPath without waiting. On First, *heldFd is
// the descriptor that keeps it; closing it gives the claim up (the end of
// the process does the same).
Claim claimInstance(const std::string& lockPath, int* heldFd);

// Asks the process listening at socketPath to present its window. False
// when nobody listens there.
bool sendPresentRequest(const std::string& socketPath);

// Listens at socketPath on a background thread and calls `present` for
// each request from a process of the same user. Only the lock's holder may
// call this: a socket file left by a copy that died is replaced. Stops
// listening when destroyed. Null when the socket cannot be made (a path too
// long for a socket address, a folder that cannot be written).
class PresentListener {
 public:
  virtual ~PresentListener() = default;
};
std::unique_ptr<PresentListener> listenForPresentRequests(const std::string& socketPath,
                                                          std::function<void()> present);

}  // namespace norvane::platform::linux_impl
