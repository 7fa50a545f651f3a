// What the WebView2 tests set up: registry roots of their own that look
// like the updater's HKLM and HKCU, install folders laid out as the
// runtime's, and the fake runtime library (fake_webview2_runtime.c).
#pragma once

#include <filesystem>
#include <string>

#include "platform/windows/webview2_runtime.h"

namespace norvane::testing {

// Two fresh keys under HKCU\Software\NorvaneTests, deleted with everything
// under them at the end.
class ScratchRoots {
 public:
  ScratchRoots();
  ~ScratchRoots();
  ScratchRoots(const ScratchRoots&) = delete;
  ScratchRoots& operator=(const ScratchRoots&) = delete;

  platform::webview2::RegistryRoots roots() const { return {machine_, user_}; }
  HKEY machine() const { return machine_; }
  HKEY user() const { return user_; }

 private:
  std::wstring path_;
  HKEY machine_ = nullptr;
  HKEY user_ = nullptr;
};

// Writes `name` = `value` under the updater's Clients (or ClientState)
// key of the runtime below `root`, in the 32-bit view as the updater does.
void setUpdaterValue(HKEY root, bool clientState, const std::wstring& name, const std::wstring& value);
// Removes both of the runtime's updater keys below `root`.
void deleteUpdaterKeys(HKEY root);

// `base`\`version`\EBWebView\x64\EmbeddedBrowserWebView.dll, a copy of
// `library` or an empty file when it is empty; the version folder.
std::filesystem::path makeInstall(const std::filesystem::path& base, const std::wstring& version,
                                  const std::filesystem::path& library = {});

// The fake runtime library as built, and its twin without the creation
// function.
std::filesystem::path fakeRuntimeLibrary();
std::filesystem::path fakeRuntimeWithoutExport();

}  // namespace norvane::testing
