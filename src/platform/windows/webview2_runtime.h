// Finding the installed WebView2 runtime without Microsoft's loader, and
// loading its creation function.
//
// The runtime's updater records an install under
//   <root>\Software\Microsoft\EdgeUpdate\Clients\{F3017226-…}     "pv"
//   <root>\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-…} "EBWebView", "pv"
// in the 32-bit registry view, for the whole machine (HKLM) or for one user
// (HKCU). A root counts as installed when its "pv" (from Clients, or else
// from ClientState) is a version above 0.0.0.0; "EBWebView" then names the
// version folder, whose last component is the runtime's version. The
// machine-wide install is tried first, then the user's, because a
// leftover "0.0.0.0" in one must not hide a real install in the other.
#pragma once

#include "platform/windows/webview2_api.h"

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace norvane::platform::webview2 {

using Version = std::array<unsigned, 4>;

// The oldest runtime that has every method this program calls.
inline constexpr Version kMinimumVersion = {86, 0, 616, 0};

// "a.b.c.d", four decimal numbers; nothing for anything else.
std::optional<Version> parseVersion(std::wstring_view text);
std::string versionText(const Version& v);

struct Runtime {
  std::wstring versionFolder;  // as recorded, without a trailing separator
  Version version{};
  std::wstring library;  // versionFolder\EBWebView\<arch>\EmbeddedBrowserWebView.dll
};

// Where the registry roots are: HKLM and HKCU for the program; tests hand
// in keys of their own with the same subkeys.
struct RegistryRoots {
  HKEY machine = HKEY_LOCAL_MACHINE;
  HKEY user = HKEY_CURRENT_USER;
};

// The first root with a usable install, in the order above. The error
// says why none would do; when a root had an install that is unusable
// (too old, its library missing), that reason wins over "not installed".
std::expected<Runtime, std::string> findRuntime(const RegistryRoots& roots = {});

// Loads the runtime's library (for the life of the process: it is never
// freed) and finds its creation function.
std::expected<CreateEnvironmentFn, std::string> loadRuntime(const Runtime& runtime);

}  // namespace norvane::platform::webview2
