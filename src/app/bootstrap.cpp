#include "app/bootstrap.h"

#include "app/data_dir.h"
#include "platform/folders.h"
#include "store/machine_key.h"

namespace norvane::app {

Result<App> Bootstrap(const std::string& version) {
  (void)version;  // handed to the server and the cloud client once they exist
  App app;
  app.FP = store::MachineFingerprint();
  const std::string path = platform::joinPath({DataDir(), kDatabaseFile});
  const std::string key = store::DBKey(app.FP);
  auto opened = store::OpenStore(path, key);
  if (!opened) return std::unexpected(opened.error());
  app.Store = std::move(*opened);
  return app;
}

}  // namespace norvane::app
