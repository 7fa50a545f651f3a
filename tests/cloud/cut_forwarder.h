// A TCP forwarder on loopback that stands between the desktop program and
// the service and cuts the line at a chosen request, as a network lost
// mid-way: it forwards every connection both ways until the nth request
// whose head starts with a given text (counted over all its connections)
// comes, which it does not pass on; from then on it forwards nothing more
// and says so. close() then ends every connection and the listener.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norvane::cloudtest {

class CutForwarder {
 public:
  // Listens on 127.0.0.1, on a port the system picks (port() is 0 when
  // that failed), towards upstreamPort on 127.0.0.1.
  CutForwarder(int upstreamPort, std::string head, int nth);
  ~CutForwarder();
  CutForwarder(const CutForwarder&) = delete;
  CutForwarder& operator=(const CutForwarder&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Waits until the line was cut; true when it was within limit.
  bool waitCut(std::chrono::milliseconds limit);
  // Closes the listener and every connection (the peers see them end) and
  // joins its threads. Idempotent.
  void close();

 private:
  void acceptLoop();
  void pump(int client);
  // Whether the head counted in sent[from...] is the nth; counts them.
  bool reachesCut(const std::string& sent, std::size_t from, std::size_t& cutAt);

  const int upstreamPort_;
  const std::string head_;
  const int nth_;
  int port_ = 0;
  int listener_ = -1;
  int wake_[2] = {-1, -1};  // readable once close() began
  std::mutex m_;
  std::condition_variable changed_;
  int seen_ = 0;
  bool cut_ = false;
  bool closed_ = false;
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
};

}  // namespace norvane::cloudtest
