/*
 * Turns the updater's registry records into a loaded library and the address of its creation
 * function. findRuntime tries the machine root and then the user root through runtimeIn, which
 * returns either a complete Runtime or a Problem. That Runtime is what loadRuntime needs: its
 * library path was seen to exist as a file, but nothing is loaded until then. No state is kept
 * between calls, so each search reads the registry afresh.
 */
#include "platform/windows/webview2_runtime.h"

#include "platform/windows/registry.h"

#include <charconv>

namespace norvane::platform::webview2 {
namespace {

constexpr wchar_t kClientsKey[] = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kClientStateKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The library must match this process's architecture.
#if defined(__x86_64__) || defined(_M_X64)
constexpr wchar_t kArch[] = L"x64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr wchar_t kArch[] = L"arm64";
#else
constexpr wchar_t kArch[] = L"x86";
#endif

std::optional<std::wstring> updaterValue(HKEY root, const wchar_t* key, const wchar_t* name) {
  return win::registryString(root, key, name, KEY_WOW64_32KEY);
}

bool isInstalled(HKEY root) {
  auto pv = updaterValue(root, kClientsKey, L"pv");
  if (!pv || pv->empty()) pv = updaterValue(root, kClientStateKey, L"pv");
  if (!pv) return false;
  const auto v = parseVersion(*pv);
  return v && *v > Version{0, 0, 0, 0};
}

bool isFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The flag decides whether findRuntime may report the text; with false the text is dropped in
// favour of the general message.
struct Problem {
  bool installed;  // the root had an install, unusable for the reason given
  std::string text;
};

std::expected<Runtime, Problem> runtimeIn(HKEY root, const char* where) {
  const std::string place = std::string("the ") + where + " WebView2 runtime";
  if (!root || !isInstalled(root)) return std::unexpected(Problem{false, place + " is not installed"});
  auto folder = updaterValue(root, kClientStateKey, L"EBWebView");
  while (folder && !folder->empty() && (folder->back() == L'\\' || folder->back() == L'/')) folder->pop_back();
  if (!folder || folder->empty()) return std::unexpected(Problem{true, place + " has no recorded folder"});
  // For a folder ending in "\120.0.2210.91" the part after the last separator is parsed; a folder
  // without separators is parsed whole. Trailing separators must be gone by now, or that part
  // would be empty.
  const std::size_t cut = folder->find_last_of(L"\\/");
  const auto version = parseVersion(cut == std::wstring::npos ? *folder : std::wstring_view(*folder).substr(cut + 1));
  if (!version)
    return std::unexpected(Problem{true, place + " folder names no version: " + win::narrow(*folder)});
  if (*version < kMinimumVersion)
    return std::unexpected(Problem{true, place + " " + versionText(*version) + " is older than " +
                                             versionText(kMinimumVersion)});
  Runtime r{*folder, *version, *folder + L"\\EBWebView\\" + kArch + L"\\EmbeddedBrowserWebView.dll"};
  if (!isFile(r.library)) return std::unexpected(Problem{true, place + " has no " + win::narrow(r.library)});
  return r;
}

}  // namespace

std::optional<Version> parseVersion(std::wstring_view text) {
  Version v{};
  std::size_t part = 0;
  std::size_t i = 0;
  while (part < v.size()) {
    std::string digits;
    // Ten digits hold the largest 32-bit value, 4294967295. An eleventh digit stays unread and
    // fails the dot or end check below, while 4294967296 is refused by from_chars as out of range.
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9' && digits.size() < 10)
      digits += static_cast<char>(text[i++]);
    if (digits.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v[part]);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    ++part;
    if (part < v.size()) {
      if (i >= text.size() || text[i] != L'.') return std::nullopt;
      ++i;
    }
  }
  // Text left after the fourth number, as in "1.2.3.4.5", makes the whole string invalid.
  if (i != text.size()) return std::nullopt;
  return v;
}

std::string versionText(const Version& v) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

std::expected<Runtime, std::string> findRuntime(const RegistryRoots& roots) {
  std::optional<std::string> unusable;
  for (const auto& [root, where] : {std::pair{roots.machine, "machine-wide"}, std::pair{roots.user, "per-user"}}) {
    auto found = runtimeIn(root, where);
    if (found) return std::move(*found);
    // The first reason is kept, so when both installs are unusable the machine-wide one is
    // reported.
    if (found.error().installed && !unusable) unusable = found.error().text;
  }
  return std::unexpected(unusable.value_or("the WebView2 runtime is not installed"));
}

std::expected<CreateEnvironmentFn, std::string> loadRuntime(const Runtime& runtime) {
  // What it needs is looked for in its own folder and System32 only: not
  // in ours, nor in the current folder or on PATH.
  HMODULE module = LoadLibraryExW(runtime.library.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) {
    const DWORD code = GetLastError();
    return std::unexpected(win::narrow(runtime.library) + " cannot be loaded: " + win::systemMessage(code) + " (" +
                           std::to_string(code) + ")");
  }
  FARPROC create = GetProcAddress(module, kCreateEnvironmentExport);
  if (!create) {
    // The module is released only on this path; on success the returned pointer needs it to stay
    // loaded.
    FreeLibrary(module);
    return std::unexpected(win::narrow(runtime.library) + " has no " + kCreateEnvironmentExport);
  }
  return reinterpret_cast<CreateEnvironmentFn>(reinterpret_cast<void (*)()>(create));
}

}  // namespace norvane::platform::webview2
