// The texts the shell shows when the program cannot start, in French like
// everything the user sees. Each platform names the web view runtime it
// depends on and where to get it.
#pragma once

#include <string>
#include <string_view>

#include "platform/webview_window.h"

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
inline constexpr std::string_view kWebViewName = "Microsoft Edge WebView2";
#else
inline constexpr std::string_view kWebViewMissing = kWebKitGtkMissing;
inline constexpr std::string_view kWebViewName = "WebKitGTK";
#endif

// What the user reads when there is no web view, at start or after its
// process died: how to install the engine when none is usable; otherwise
// what failed, the profile folder involved and the engine's own words, so
// that whoever helps the shop knows where to look.
inline std::string webViewFailureMessage(const platform::WebViewFailure& failure, std::string_view profileFolder) {
  using Kind = platform::WebViewFailure::Kind;
  if (failure.kind == Kind::kEngineMissing) return std::string(kWebViewMissing);
  std::string cause;
  switch (failure.kind) {
    case Kind::kProfileFolder:
      cause = "le dossier du profil du composant ne peut pas être créé ou n'accepte aucun fichier "
              "(droits d'accès, disque plein, ou un fichier du même nom).";
      break;
    case Kind::kEngineRefused:
      cause = "le composant a refusé de démarrer.";
      break;
    case Kind::kViewRefused:
      cause = "le composant a démarré mais n'a pas pu créer l'affichage.";
      break;
    case Kind::kTimedOut:
      cause = "le composant n'a pas répondu à temps.";
      break;
    case Kind::kEngineMissing:
      break;
  }
  std::string out = "Le composant ";
  out += kWebViewName;
  out += " n'a pas pu afficher Norvane Software.\n\nCause : ";
  out += cause;
  out += "\n\nDossier du profil :\n";
  out += profileFolder;
  out += "\n\nDétail : ";
  out += failure.detail;
  out += "\n\nLes données du magasin n'ont pas été modifiées. Redémarrez l'ordinateur puis relancez "
         "Norvane Software.";
  return out;
}

}  // namespace norvane::shell
