/*
 * Picks each folder's base afresh, for the data folder the first non-empty of three sources, and
 * asks for the folder to be created before handing back its path.
 */
#include "app/data_dir.h"

#include "platform/folders.h"

namespace norvane::app {

std::string DataDir() {
  std::string base = platform::getEnv("ProgramData");
  if (base.empty()) base = platform::getEnv("LOCALAPPDATA");
  if (base.empty()) base = platform::userDataFallback();
  std::string dir = platform::joinPath({base, kAppFolder});
  platform::makeDirs(dir);
  return dir;
}

std::string backupDir() {
  std::string dir =
      platform::joinPath({platform::homeDir(), "Documents", kAppFolder, "Sauvegardes"});
  platform::makeDirs(dir);
  return dir;
}

}  // namespace norvane::app
