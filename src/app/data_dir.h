// Where the program keeps its files. Both functions compute the path afresh
// at each call and create the folder (owner-only) with its parents; a
// failure to create is not reported here: the later open or write reports
// it. Safe from any thread.
#pragma once

#include <string>

namespace norvane::app {

// "Norvane Software" under %ProgramData%, else under %LOCALAPPDATA%. On
// Linux, when both are empty, $XDG_DATA_HOME or ~/.local/share stands for
// LOCALAPPDATA; elsewhere the result is relative to the working folder.
std::string DataDir();

// home / "Documents" / "Norvane Software" / "Sauvegardes".
std::string backupDir();

inline constexpr char kAppFolder[] = "Norvane Software";
inline constexpr char kDatabaseFile[] = "norvane.db";

}  // namespace norvane::app
