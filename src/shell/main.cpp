// The program's entry. Until the desktop window exists every run is a
// headless one: it serves until SIGINT or SIGTERM, then closes the
// database and exits 0.
#include <cstdio>
#include <string>

#include "app/bootstrap.h"
#include "app/process_state.h"
#include "platform/signals.h"

int main() {
  using namespace norvane;
  platform::prepareStopRequest();
  app::initProcessState();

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
