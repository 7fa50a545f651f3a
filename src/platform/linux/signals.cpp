#include "platform/signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace norvane::platform {
namespace {
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Written by the handler, read by the thread that acts on the request.
int stopPipe[2] = {-1, -1};

void noteStopRequest(int) {
  int saved = errno;
  char byte = 0;
  [[maybe_unused]] ssize_t n = write(stopPipe[1], &byte, 1);
  errno = saved;
}
}  // namespace

void prepareStopRequest() {
  sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void waitForStopRequest() {
  sigset_t set = stopSignals();
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
}

void onStopRequest(std::function<void()> stop) {
  if (pipe2(stopPipe, O_CLOEXEC) != 0) return;
  fcntl(stopPipe[1], F_SETFL, O_NONBLOCK);  // a handler must never wait
  struct sigaction sa {};
  sa.sa_handler = noteStopRequest;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::thread([stop = std::move(stop)] {
    // This thread surely takes the signals; when another one does, the
    // handler runs there and wakes this one all the same.
    sigset_t set = stopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    char byte;
    while (true) {
      ssize_t n = read(stopPipe[0], &byte, 1);
      if (n == 1) stop();
      else if (n < 0 && errno != EINTR) return;
    }
  }).detach();
}

}  // namespace norvane::platform
