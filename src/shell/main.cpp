// The program's entry. With a display it is the desktop program: one copy
// per session, one window showing the interface, and on close the database
// is closed cleanly. Without one (or with NORVANE_HEADLESS=1) it serves
// headless: it prints the interface address, serves until SIGINT or SIGTERM,
// then closes the database and exits 0. Headless runs skip the
// single-instance guard, so servers and tests can run side by side.
// "--restore FILE" restores a backup archive without a window (the new-PC
// case) and ends; "--restore-from-cloud ADDRESS CODE" brings the shop back
// from its cloud account the same way.
#include <cstdio>
#include <utility>
#include <optional>
#include <string>

#include "app/bootstrap.h"
#include "app/data_dir.h"
#include "app/unreadable_database.h"
#include "app/cloud_url.h"
#include "backup/archive_reader.h"
#include "backup/cloud_recovery.h"
#include "backup/restore.h"
#include "platform/command_line.h"
#include "platform/folders.h"
#include "platform/library_search.h"
#include "platform/signals.h"
#include "server/ui_files.h"
#include "shell/start_messages.h"
#include "store/machine_key.h"
#include "sync/cloud_account.h"
#include "sync/cloud_client.h"
#include "sync/pairing.h"

#if NORVANE_WITH_WINDOW
#include <memory>

#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/webview_window.h"
#include "shell/web_data_folder.h"
#include "shell/window_icon.h"
#include "domain/open_shop.h"
#endif

namespace norvane {
namespace {

server::UiTree interfaceFiles() { return server::uiTreeFrom(server::embeddedUiFiles()); }

std::string machineKey() { return store::DBKey(store::MachineFingerprint()); }

// Opens the database under key and runs restore on it, then closes it. A
// database this computer cannot read is first moved aside (never deleted)
// for the restored one: callers have checked what they restore by then.
template <class Restore>
auto restoreIntoDatabase(const std::string& key, Restore restore) -> decltype(restore(std::declval<store::Store&>())) {
  const std::string path = app::databasePath();
  if (app::unreadableDatabase(path, key)) {
    auto folder = app::setAsideDatabase(path);
    if (!folder) return std::unexpected(folder.error());
    std::printf("the database this computer cannot read was moved to %s\n", folder->c_str());
  }
  auto opened = domain::OpenShop(path, key);
  if (!opened) return std::unexpected(opened.error());
  auto done = restore(**opened);
  const Status closed = (*opened)->Close();
  if (!done) return done;
  if (!closed) return std::unexpected(closed.error());
  return done;
}

int restoreFailed(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "cannot restore %s: %s\n", file.c_str(), why.c_str());
  return 1;
}

// The archive is checked whole before anything is touched; an unreadable
// database is then moved aside (never deleted) for the restored one.
int runRestore(const std::string& file) {
#if NORVANE_WITH_WINDOW
  if (platform::alreadyRunning())
    return restoreFailed(file, "Norvane Software is running: close it first");
#endif
  auto bytes = backup::readFileBytes(file, backup::kMaxRestoreBytes);
  if (!bytes) return restoreFailed(file, bytes.error().text);
  auto bundle = backup::readArchive(*bytes);
  if (!bundle) return restoreFailed(file, "not a valid backup archive: " + bundle.error().text);
  bytes = {};

  auto done = restoreIntoDatabase(machineKey(), [&](store::Store& store) {
    return backup::RestoreBundle(store, *bundle, app::backupDir());
  });
  if (!done) return restoreFailed(file, done.error().text);
  std::printf("restored %lld repairs from %s\n", static_cast<long long>(done->repairs), file.c_str());
  return 0;
}

int recoveryFailed(const std::string& address, const std::string& why) {
  std::fprintf(stderr, "cannot restore from %s: %s\n", address.c_str(), why.c_str());
  return 1;
}

// The whole shop is fetched and checked before the store is touched, so
// that, as for an archive, an unreadable database is moved aside only for
// records that are there.
int runCloudRestore(const std::string& typedAddress, const std::string& typedCode) {
#if NORVANE_WITH_WINDOW
  if (platform::alreadyRunning())
    return recoveryFailed(typedAddress, "Norvane Software is running: close it first");
#endif
  if (const std::string problem = sync::addressProblem(typedAddress); !problem.empty())
    return recoveryFailed(typedAddress, problem);
  const std::string address = *sync::checkServiceAddress(typedAddress);
  const auto code = sync::normalizePairingCode(typedCode);
  if (!code) return recoveryFailed(address, "PAIRING_CODE_INVALID");

  const std::string fingerprint = store::MachineFingerprint();
  const sync::CloudClient client(app::kVersion, address, backup::kRecoveryExchangeLimit);
  auto shop = backup::fetchShop(client, fingerprint, *code);
  if (!shop) return recoveryFailed(address, shop.error().text);

  auto done = restoreIntoDatabase(store::DBKey(fingerprint), [&](store::Store& store) {
    const sync::CloudAccounts accounts(store.shared_from_this(), sync::CloudEnvironment{}, app::kDefaultCloudBaseURL);
    return backup::RestoreFetchedShop(store, accounts, std::move(*shop), app::backupDir());
  });
  if (!done) return recoveryFailed(address, done.error().text);
  std::printf("restored %lld repairs from %s\n", static_cast<long long>(done->repairs), address.c_str());
  return 0;
}

int runHeadless() {
  if (auto unreadable = app::unreadableDatabase(app::databasePath(), machineKey())) {
    std::fprintf(stderr, "%s\n", shell::startFailureMessage(shell::unreadableDatabaseMessage(*unreadable)).c_str());
    return 1;
  }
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

  // A database this key cannot read is offered the newest archive; only a
  // yes moves anything.
  std::optional<backup::Bundle> restore;
  if (auto unreadable = app::unreadableDatabase(app::databasePath(), machineKey())) {
    const auto archives = backup::listArchives(app::backupDir());
    const backup::ArchiveListing* newest = nullptr;
    for (const auto& a : archives)
      if (a.repairs) {
        newest = &a;
        break;
      }
    if (!newest) {
      platform::showError(shell::startFailureMessage(shell::unreadableDatabaseMessage(*unreadable)));
      return 0;
    }
    if (!platform::ask(shell::restoreOfferMessage(*unreadable, newest->name, *newest->repairs))) return 0;
    auto bytes = backup::readNamedArchive(app::backupDir(), newest->name);
    auto bundle = bytes ? backup::readArchive(*bytes) : std::unexpected(bytes.error());
    if (!bundle) {
      platform::showError(shell::startFailureMessage("La sauvegarde " + newest->name + " ne peut pas être lue (" +
                                                 bundle.error().text + "). Rien n'a été modifié."));
      return 0;
    }
    if (auto folder = app::setAsideDatabase(*unreadable); !folder) {
      platform::showError(shell::startFailureMessage(folder.error().text));
      return 0;
    }
    restore = std::move(*bundle);
  }

  auto started = app::Bootstrap(interfaceFiles(), app::kVersion, restore ? &*restore : nullptr);
  if (!started) {
    platform::showError(shell::startFailureMessage(started.error().text));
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
    platform::showError(shell::webViewFailureMessage(failure, dataFolder));
    return 0;
  }
  window->showMaximised();
  window->navigate(started->url);

  const auto remote = window->remote();
  platform::acceptPresentRequests([remote] { remote.present(); });
  platform::onStopRequest([remote] { remote.close(); });

  const auto ended = window->run();
  window.reset();
  if (ended) platform::showError(shell::webViewFailureMessage(*ended, dataFolder));
  return 0;
}
#endif

}  // namespace
}  // namespace norvane

int main(int argc, char** argv) {
  norvane::platform::loadLibrariesFromSystemOnly();
  using namespace norvane;
  const auto args = platform::programArguments(argc, argv);
  if (!args.empty()) {
    if (args.size() == 2 && args[0] == "--restore") return runRestore(args[1]);
    if (args.size() == 3 && args[0] == "--restore-from-cloud") return runCloudRestore(args[1], args[2]);
    std::fprintf(stderr, "usage: norvane [--restore FILE | --restore-from-cloud ADDRESS CODE]\n");
    return 2;
  }
#if NORVANE_WITH_WINDOW
  if (!headlessRequested()) return runDesktop();
#endif
  platform::prepareStopRequest();
  return runHeadless();
}
