// Where the web view keeps its profile (storage, cookies, cache): the
// folder named by LOCALAPPDATA, or the temporary folder when that is empty,
// then "Norvane Software" and "WebView2". The same rule on every platform.
#pragma once

#include <string>

namespace norvane::shell {

std::string webViewDataFolder(const std::string& localAppData, const std::string& tempFolder);

// From this process's environment.
std::string webViewDataFolder();

}  // namespace norvane::shell
