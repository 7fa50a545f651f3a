/*
 * Relays TCP connections with one accepting thread and one pump thread per connection, and stops
 * relaying once the chosen request head turns up. The threads share the head count, the cut and
 * closed flags and the socket list, guarded by m_. close() wakes them through a pipe and shuts the
 * sockets down, but closes the descriptors only after joining, so no thread can touch a number the
 * system has given out again.
 */
#include "cloud/cut_forwarder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace norvane::cloudtest {
namespace {

int connectTo(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished peer into an
// error return instead of a SIGPIPE that would end the process.
bool sendAll(int s, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(s, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

CutForwarder::CutForwarder(int upstreamPort, std::string head, int nth)
    : upstreamPort_(upstreamPort), head_(std::move(head)), nth_(nth) {
  if (::pipe2(wake_, O_CLOEXEC) != 0) return;
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  // Port 0 in the address lets the system choose; getsockname then reads back which port it was.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
    return;
  port_ = ntohs(a.sin_port);
  threads_.emplace_back([this] { acceptLoop(); });
}

CutForwarder::~CutForwarder() {
  // The threads poll the pipe, so it may be closed only once they are joined.
  close();
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

bool CutForwarder::waitCut(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_);
  // The predicate is checked before waiting, so a cut that came earlier returns true at once.
  return changed_.wait_for(lock, limit, [&] { return cut_; });
}

void CutForwarder::close() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(m_);
    if (closed_) return;
    closed_ = true;
    // Nobody reads this byte, so the pipe stays readable and one write wakes every thread.
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
    // Each connection ends at once; its thread sees it and leaves.
    for (int s : sockets_) ::shutdown(s, SHUT_RDWR);
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  }
  // Threads are added only under the lock while not closed: none comes now.
  threads = std::move(threads_);
  // Joined without the lock, which a pump may still need on its way out.
  for (std::thread& t : threads) t.join();
  std::lock_guard lock(m_);
  for (int s : sockets_) ::close(s);
  sockets_.clear();
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

void CutForwarder::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(m_);
    // A client accepted while close() ran would miss its shutdown, so it is dropped here.
    if (closed_) {
      ::close(client);
      return;
    }
    sockets_.push_back(client);
    threads_.emplace_back([this, client] { pump(client); });
  }
}

// Called with m_ held, as seen_ is shared. Each search resumes after the whole match, so
// overlapping matches count once.
bool CutForwarder::reachesCut(const std::string& sent, std::size_t from, std::size_t& cutAt) {
  for (std::size_t at = sent.find(head_, from); at != std::string::npos; at = sent.find(head_, at + head_.size())) {
    if (++seen_ == nth_) {
      cutAt = at;
      return true;
    }
  }
  return false;
}

void CutForwarder::pump(int client) {
  const int upstream = connectTo(upstreamPort_);
  {
    std::lock_guard lock(m_);
    if (upstream >= 0) sockets_.push_back(upstream);
    if (upstream < 0 || closed_) return;
  }
  std::string sent;  // what the client sent on this connection, for finding request heads
  char buf[16384];
  // A side that ended is left out (fd -1); the other may still be sending.
  pollfd fds[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    for (pollfd& f : fds) f.revents = 0;
    if (::poll(fds, 3, -1) < 0 || fds[2].revents) return;
    {
      std::lock_guard lock(m_);
      // Another connection may have made the cut while this one was in poll.
      if (cut_) break;
    }
    for (int side = 0; side < 2; ++side) {
      if (!fds[side].revents) continue;
      const int from = side == 0 ? client : upstream, to = side == 0 ? upstream : client;
      const ssize_t n = ::recv(from, buf, sizeof buf, 0);
      if (n <= 0) {
        ::shutdown(to, SHUT_WR);
        if (n < 0) return;
        // The end was passed on as a half-close, so a client that has finished sending can still
        // receive its answer.
        fds[side].fd = -1;
        if (fds[1 - side].fd < 0) return;
        continue;
      }
      std::size_t pass = static_cast<std::size_t>(n);
      if (side == 0) {
        // A head cut by the read before starts within its last bytes.
        const std::size_t scanFrom = sent.size() >= head_.size() ? sent.size() - head_.size() + 1 : 0;
        // With a 5-byte head and 100 bytes seen, the scan starts at 96: the 4 old bytes cannot
        // hold a whole head, so none is counted twice.
        const std::size_t before = sent.size();
        sent.append(buf, pass);
        std::size_t cutAt = 0;
        std::lock_guard lock(m_);
        if (!cut_ && reachesCut(sent, scanFrom, cutAt)) {
          // With 100 bytes sent before, a head at 130 lets 30 bytes of this read through; one at
          // 98 lets none, its first two having already gone.
          pass = cutAt > before ? cutAt - before : 0;
          cut_ = true;
          changed_.notify_all();
        }
      }
      if (!sendAll(to, buf, pass)) return;
    }
    std::lock_guard lock(m_);
    if (cut_) break;
  }
  // Cut: nothing more goes either way until close() ends the connections.
  pollfd wait{wake_[0], POLLIN, 0};
  // Repeats when poll fails, for example when a signal interrupts it. The sockets stay open
  // meanwhile, so the peers see silence and not an end.
  while (::poll(&wait, 1, -1) < 0) {
  }
}

}  // namespace norvane::cloudtest
