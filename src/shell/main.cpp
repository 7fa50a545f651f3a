// The program's entry. With a display it is the desktop program: one copy
// per session, one window showing the interface, and on close the database
// is closed cleanly. Without one (or with NORVANE_HEADLESS=1) it serves
// headless: it prints the interface address, serves until SIGINT or SIGTERM,
// then closes the database and exits 0. Headless runs skip the
// single-instance guard, so servers and tests can run side by side.
#include <cstdio>
#include <string>

#include "app/bootstrap.h"
#include "app/process_state.h"
#include "platform/folders.h"
#include "platform/library_search.h"
#include "platform/signals.h"
#include "server/ui_files.h"

#if NORVANE_WITH_WINDOW
#include <memory>

#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/webview_window.h"
#include "shell/start_messages.h"
#include "shell/web_data_folder.h"
#include "shell/window_icon.h"
#endif

namespace norvane {
namespace {

server::UiTree interfaceFiles() { return server::uiTreeFrom(server::embeddedUiFiles()); }

int runHeadless() {
  auto started = app::Bootstrap(interfaceFiles(), app::kVersion);
  if (!started) {
    std::fprintf(stderr, "Impossible de démarrer Norvane Software.\n\n%s\n",
                 started.error().text.c_str());
    return 1;
  }
  std::printf("%s\n", started->url.c_str());
  std::fflush(stdout);
  platform::waitForStopRequest();
  (void)app::Shutdown(started->app);
  return 0;
}

#if NORVANE_WITH_WINDOW
bool headlessRequested() {
  return platform::getEnv("NORVANE_HEADLESS") == "1" || !platform::displayAvailable();
}

// Every way out of the desktop program ends with status 0: a failure has
// been shown to the user already. Until the window is up a stop request
// ends the process as it would any program; from then on it closes the
// window, so that the database closes cleanly.
int runDesktop() {
  if (platform::alreadyRunning()) return 0;
  platform::prepareDpiAwareness();

  auto started = app::Bootstrap(interfaceFiles(), app::kVersion);
  if (!started) {
    platform::fatal(shell::startFailureMessage(started.error().text));
    return 0;
  }
  app::App& app = started->app;
  // Declared before the window, so the database closes after it is gone.
  struct ShutDown {
    app::App& app;
    ~ShutDown() { (void)app::Shutdown(app); }
  } shutDown{app};

  const std::string dataFolder = shell::webViewDataFolder();
  platform::WebViewOptions options{platform::kMainWindowTitle, 1366, 820, dataFolder, shell::windowIconPngs(), {}};
  // At log-off the system may end the process right after the window is
  // told, so everything closes there.
  options.onSessionEnd = [&app] { (void)app::Shutdown(app); };
  platform::WebViewFailure failure;
  auto window = platform::WebViewWindow::create(options, &failure);
  if (!window) {
    platform::fatal(shell::webViewFailureMessage(failure, dataFolder));
    return 0;
  }
  window->showMaximised();
  window->navigate(started->url);

  const auto remote = window->remote();
  platform::acceptPresentRequests([remote] { remote.present(); });
  platform::onStopRequest([remote] { remote.close(); });

  const auto ended = window->run();
  window.reset();
  if (ended) platform::fatal(shell::webViewFailureMessage(*ended, dataFolder));
  return 0;
}
#endif

}  // namespace
}  // namespace norvane

int main() {
  norvane::platform::loadLibrariesFromSystemOnly();
  using namespace norvane;
#if NORVANE_WITH_WINDOW
  if (!headlessRequested()) {
    app::initProcessState();
    return runDesktop();
  }
#endif
  platform::prepareStopRequest();
  app::initProcessState();
  return runHeadless();
}
