/*
 * Builds the web view's profile path from a base folder and fixed names; the overload without
 * arguments passes this process's values to the other.
 */
#include "shell/web_data_folder.h"

#include "app/data_dir.h"
#include "platform/folders.h"

namespace norvane::shell {

std::string webViewDataFolder(const std::string& localAppData, const std::string& tempFolder) {
  return platform::joinPath({localAppData.empty() ? tempFolder : localAppData, app::kAppFolder, "WebView2"});
}

std::string webViewDataFolder() {
  return webViewDataFolder(platform::getEnv("LOCALAPPDATA"), platform::tempDir());
}

}  // namespace norvane::shell
