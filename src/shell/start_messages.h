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

// What the user reads when the database is there but this computer's key
// does not open it: nothing was touched, where the file is, and that a
// backup brings the shop back.
inline std::string unreadableDatabaseFacts(std::string_view databasePath) {
  std::string out =
      "Les données de ce PC ne peuvent pas être ouvertes avec la clé de cet ordinateur (par exemple "
      "après un changement de carte mère ou de processeur, ou une réinstallation de Windows).\n\n"
      "Rien n'a été modifié ni supprimé.\n\nFichier : ";
  out += databasePath;
  return out;
}

inline std::string unreadableDatabaseMessage(std::string_view databasePath) {
  return unreadableDatabaseFacts(databasePath) +
         "\n\nUne sauvegarde peut être restaurée : au démarrage de Norvane Software, ou avec l'option "
         "--restore FICHIER.";
}

// "norvane-2026-12-21.nrvbak" as "21/12/2026"; any other name as it is.
inline std::string archiveDay(std::string_view name) {
  if (name.size() < 18 || !name.starts_with("norvane-")) return std::string(name);
  std::string out;
  out += name.substr(16, 2);
  out += '/';
  out += name.substr(13, 2);
  out += '/';
  out += name.substr(8, 4);
  return out;
}

// The same, then the offer to restore the newest archive of the backup folder.
inline std::string restoreOfferMessage(std::string_view databasePath, std::string_view archiveName,
                                       long long repairs) {
  std::string out = unreadableDatabaseFacts(databasePath);
  out += "\n\nRestaurer la sauvegarde la plus récente, du ";
  out += archiveDay(archiveName);
  out += " (";
  out += std::to_string(repairs);
  out += repairs == 1 ? " réparation) ?" : " réparations) ?";
  out += "\n\nOui : les fichiers illisibles sont déplacés dans un dossier daté à côté d'eux (jamais "
         "supprimés), une nouvelle base est créée et la sauvegarde y est restaurée.\nNon : Norvane "
         "Software se ferme sans rien changer.";
  return out;
}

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
