/*
 * Builds the registry entries and folders of a pretend WebView2 installation for tests. Scratch
 * keys under the current user stand in for the machine and user roots, and the functions that
 * write or delete updater values take either one as their root. The install folders are made on
 * disk separately, with an empty or a copied library inside.
 */
#include "support/windows/webview2_fixture.h"

#include <atomic>
#include <fstream>

namespace norvane::testing {
namespace {

constexpr wchar_t kGuid[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Opens the key or creates it with any missing parents, in the 32-bit registry view. Whoever calls
// it must close the handle.
HKEY createKey(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    throw std::runtime_error("cannot create a test registry key");
  return key;
}

std::wstring updaterKey(bool clientState) {
  return std::wstring(L"Software\\Microsoft\\EdgeUpdate\\") + (clientState ? L"ClientState\\" : L"Clients\\") + kGuid;
}

}  // namespace

ScratchRoots::ScratchRoots() {
  static std::atomic<int> counter{0};
  // The process id keeps test processes running at once apart, and the counter keeps objects
  // within one process apart.
  path_ = L"Software\\NorvaneTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
  machine_ = createKey(HKEY_CURRENT_USER, path_ + L"\\machine");
  user_ = createKey(HKEY_CURRENT_USER, path_ + L"\\user");
}

ScratchRoots::~ScratchRoots() {
  RegCloseKey(machine_);
  RegCloseKey(user_);
  RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
}

void setUpdaterValue(HKEY root, bool clientState, const std::wstring& name, const std::wstring& value) {
  HKEY key = createKey(root, updaterKey(clientState));
  RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void deleteUpdaterKeys(HKEY root) {
  for (bool clientState : {false, true}) {
    const std::wstring key = updaterKey(clientState);
    // The view must match the one createKey writes to. The result is ignored, so a key that was
    // never made does no harm.
    RegDeleteKeyExW(root, key.c_str(), KEY_WOW64_32KEY, 0);
  }
}

// Returns the version folder, not the library's path. An empty library makes a zero-byte file,
// which exists but can't be loaded as a DLL; repeating the call replaces the file already there.
std::filesystem::path makeInstall(const std::filesystem::path& base, const std::wstring& version,
                                  const std::filesystem::path& library) {
  const std::filesystem::path folder = base / version;
  const std::filesystem::path dll = folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll";
  std::filesystem::create_directories(dll.parent_path());
  if (library.empty())
    std::ofstream(dll, std::ios::binary).flush();
  else
    std::filesystem::copy_file(library, dll, std::filesystem::copy_options::overwrite_existing);
  return folder;
}

std::filesystem::path fakeRuntimeLibrary() {
  return std::filesystem::path(NORVANE_BIN_DIR) / "tests" / "fake-webview2" / "EmbeddedBrowserWebView.dll";
}

std::filesystem::path fakeRuntimeWithoutExport() {
  return std::filesystem::path(NORVANE_BIN_DIR) / "tests" / "fake-webview2-noexport" / "EmbeddedBrowserWebView.dll";
}

}  // namespace norvane::testing
