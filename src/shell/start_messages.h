// The texts the shell shows when the program cannot start, in French like
// everything the user sees. Each platform names the web view runtime it
// depends on and where to get it.
#pragma once

#include <string>
#include <string_view>

namespace norvane::shell {

inline constexpr std::string_view kStartFailure = "Impossible de démarrer Norvane Software.";

// The start-up failure line, an empty line, then the error's own text.
inline std::string startFailureMessage(std::string_view error) {
  std::string out(kStartFailure);
  out += "\n\n";
  out += error;
  return out;
}

inline constexpr char kWebView2Missing[] =
    "Le composant Microsoft Edge WebView2 est introuvable.\n"
    "\n"
    "Installez-le depuis :\n"
    "https://developer.microsoft.com/microsoft-edge/webview2/\n"
    "puis relancez Norvane Software.";

inline constexpr char kWebKitGtkMissing[] =
    "Le composant WebKitGTK est introuvable ou ne peut pas démarrer.\n"
    "\n"
    "Installez-le depuis :\n"
    "https://packages.debian.org/bookworm/libwebkit2gtk-4.1-0\n"
    "puis relancez Norvane Software.";

// What the user sees when the web view cannot be created on this platform.
#if defined(_WIN32)
inline constexpr std::string_view kWebViewMissing = kWebView2Missing;
#else
inline constexpr std::string_view kWebViewMissing = kWebKitGtkMissing;
#endif

}  // namespace norvane::shell
