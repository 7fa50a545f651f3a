#include "platform/signals.h"

#include "platform/windows/wide.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace norvane::platform {
namespace {

// Requests not yet taken; the console handler runs on a thread of its own
// that the system starts, so plain locking is allowed there.
struct StopRequests {
  std::mutex mu;
  std::condition_variable cv;
  unsigned pending = 0;

  void add() {
    {
      std::lock_guard lock(mu);
      ++pending;
    }
    cv.notify_all();
  }
  void take() {
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return pending > 0; });
    --pending;
  }
};

StopRequests& requests() {
  static StopRequests* r = new StopRequests;  // never destroyed: the handler may run during exit
  return *r;
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      requests().add();
      return TRUE;  // handled: the process goes on until it stops itself
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process as soon as this returns, so it does
      // not: the program's own exit (database closed) ends this thread,
      // or the system's grace period runs out first.
      requests().add();
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void prepareStopRequest() {
  requests();
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void waitForStopRequest() { requests().take(); }

void onStopRequest(std::function<void()> stop) {
  requests();
  std::thread([stop = std::move(stop)] {
    while (true) {
      requests().take();
      stop();
    }
  }).detach();
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace norvane::platform
