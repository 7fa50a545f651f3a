// The program's entry. Until the desktop window exists every run is a
// headless one: it prints the interface address, serves until SIGINT or
// SIGTERM, then closes the database and exits 0.
#include <cstdio>
#include <string>

#include "app/bootstrap.h"
#include "app/process_state.h"
#include "platform/signals.h"
#include "server/ui_files.h"

int main() {
  using namespace norvane;
  platform::prepareStopRequest();
  app::initProcessState();

  auto started = app::Bootstrap(server::uiTreeFrom(server::embeddedUiFiles()), app::kVersion);
  if (!started) {
    std::fprintf(stderr, "Impossible de démarrer Norvane Software.\n\n%s\n",
                 started.error().text.c_str());
    return 1;
  }
  std::printf("%s\n", started->url.c_str());
  std::fflush(stdout);
  platform::waitForStopRequest();
  started->app.Store->Close();
  return 0;
}
