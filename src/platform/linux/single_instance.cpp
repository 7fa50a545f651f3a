/*
 * Keeps one copy running per user, with a file lock to decide who is first and a Unix socket to
 * reach that copy. alreadyRunning tries the lock; a later start that finds it taken sends a short
 * request over the socket and reports true. The first copy calls acceptPresentRequests, whose
 * listener thread checks each connection's user and text before running the callback. Call
 * alreadyRunning first, because making the listener deletes whatever socket file is at the path.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/folders.h"
#include "platform/linux/instance_claim.h"

namespace norvane::platform {
namespace linux_impl {
namespace {

// Sent without its terminating zero, hence the sizeof - 1 below: 8 bytes on the wire.
constexpr char kRequest[] = "present\n";

bool socketAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // Equal length is refused too, as the terminating zero needs a place: with a 108-byte sun_path
  // the longest path is 107.
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size());
  return true;
}

class SocketListener final : public PresentListener {
 public:
  SocketListener(int listenFd, std::string path, std::function<void()> present)
      : listenFd_(listenFd), path_(std::move(path)), present_(std::move(present)) {
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    thread_ = std::thread([this] { loop(); });
  }

  // The byte in the pipe wakes poll, and the join comes before the closes so that loop() never
  // polls a descriptor already closed or reused. The join also waits for a running callback, so
  // present_ must not destroy its own listener.
  ~SocketListener() override {
    if (stopPipe_[1] >= 0) {
      char byte = 0;
      while (write(stopPipe_[1], &byte, 1) < 0 && errno == EINTR) {
      }
    }
    thread_.join();
    close(listenFd_);
    unlink(path_.c_str());
    for (int fd : stopPipe_)
      if (fd >= 0) close(fd);
  }

 private:
  void loop() {
    while (true) {
      pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      int n = poll(fds, stopPipe_[0] >= 0 ? 2 : 1, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Stays 0 when poll was given only the first entry.
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      int conn = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      // The user check comes first, so another user's connection is closed unread. The callback
      // runs on this thread, and further requests wait until it returns.
      if (fromSameUser(conn) && readRequest(conn)) present_();
      close(conn);
    }
  }

  // Anyone may connect to a socket under the shared temporary folder; only
  // the user's own starts may move the window.
  static bool fromSameUser(int conn) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
  }

  // A client that connects and sends nothing must not stall the listener.
  static bool readRequest(int conn) {
    // A read that waits 2 seconds fails with EAGAIN, which ends the loop below and rejects the
    // request.
    timeval limit{2, 0};
    setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buf[sizeof kRequest] = {};
    std::size_t got = 0;
    while (got < sizeof kRequest - 1) {
      ssize_t n = read(conn, buf + got, sizeof kRequest - 1 - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got == sizeof kRequest - 1 && std::memcmp(buf, kRequest, got) == 0;
  }

  int listenFd_;
  std::string path_;
  std::function<void()> present_;
  int stopPipe_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace

InstancePaths instancePaths(const std::string& runtimeDir, const std::string& tempDir, unsigned uid) {
  if (!runtimeDir.empty())
    return {joinPath({runtimeDir, "NorvaneSoftware.SingleInstance.lock"}),
            joinPath({runtimeDir, "NorvaneSoftware.SingleInstance.sock"})};
  const std::string user = std::to_string(uid);
  return {joinPath({tempDir, "NorvaneSoftware.SingleInstance-" + user + ".lock"}),
          joinPath({tempDir, "NorvaneSoftware.SingleInstance-" + user + ".sock"})};
}

Claim claimInstance(const std::string& lockPath, int* heldFd) {
  // Close-on-exec keeps the lock from living on in the web view's helper
  // processes after this one has ended.
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Claim::Unchecked;
  int rc;
  do rc = flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    *heldFd = fd;
    return Claim::First;
  }
  // Saved first because close may overwrite errno.
  int err = errno;
  close(fd);
  return err == EWOULDBLOCK ? Claim::Taken : Claim::Unchecked;
}

bool sendPresentRequest(const std::string& socketPath) {
  sockaddr_un addr;
  if (!socketAddress(socketPath, &addr)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool sent = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::size_t len = sizeof kRequest - 1;
    // MSG_NOSIGNAL turns a peer that has already hung up into a false result instead of a fatal
    // SIGPIPE.
    sent = send(fd, kRequest, len, MSG_NOSIGNAL) == static_cast<ssize_t>(len);
  }
  close(fd);
  return sent;
}

std::unique_ptr<PresentListener> listenForPresentRequests(const std::string& socketPath,
                                                          std::function<void()> present) {
  sockaddr_un addr;
  if (!socketAddress(socketPath, &addr)) return nullptr;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  unlink(socketPath.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<SocketListener>(fd, socketPath, std::move(present));
}

}  // namespace linux_impl

namespace {
linux_impl::InstancePaths sessionPaths() {
  return linux_impl::instancePaths(getEnv("XDG_RUNTIME_DIR"), tempDir(), getuid());
}
}  // namespace

// Unchecked counts as not running, so an unusable lock file does not stop the program from
// starting. A taken lock gives true even when the request could not be delivered.
bool alreadyRunning() {
  const auto paths = sessionPaths();
  int held = -1;
  // The descriptor of a First claim stays open until the process ends: it is
  // the marker later starts find.
  if (linux_impl::claimInstance(paths.lock, &held) != linux_impl::Claim::Taken) return false;
  linux_impl::sendPresentRequest(paths.socket);
  return true;
}

void acceptPresentRequests(std::function<void()> present) {
  // Listening lasts as long as the process; a second call replaces the first.
  static std::mutex m;
  static std::unique_ptr<linux_impl::PresentListener> listener;
  std::lock_guard lock(m);
  // The old listener must go first: its destructor unlinks the same path and would otherwise
  // delete the new socket file.
  listener.reset();
  listener = linux_impl::listenForPresentRequests(sessionPaths().socket, std::move(present));
}

}  // namespace norvane::platform
