// The program's entry.
#include <cstdio>
#include <string>

#include "app/bootstrap.h"
#include "app/process_state.h"
#include "platform/folders.h"
#include "platform/signals.h"

namespace {

// Headless runs serve without a window until asked to stop.
bool headless() {
  if (norvane::platform::getEnv("NORVANE_HEADLESS") == "1") return true;
  return norvane::platform::getEnv("DISPLAY").empty() &&
         norvane::platform::getEnv("WAYLAND_DISPLAY").empty();
}

}  // namespace

int main() {
  using namespace norvane;
  platform::prepareStopRequest();
  app::initProcessState();
  (void)headless();  // a window opens here once the desktop shell exists

  auto started = app::Bootstrap(app::kVersion);
  if (!started) {
    std::fprintf(stderr, "Impossible de démarrer Norvane Software.\n\n%s\n",
                 started.error().text.c_str());
    return 1;
  }
  std::fflush(stdout);
  platform::waitForStopRequest();
  started->Store->Close();
  return 0;
}
