// The process environment and the file system operations the program needs
// for its folders. Safe from any thread.
#pragma once

#include <initializer_list>
#include <string>

namespace norvane::platform {

// The value of environment variable `name` (exact letter case), or empty.
std::string getEnv(const char* name);

// The current user's home folder as the operating system reports it
// (USERPROFILE on Windows), or empty when it cannot be told.
std::string homeDir();

// The per-user data folder that stands in when neither ProgramData nor
// LOCALAPPDATA is set: $XDG_DATA_HOME or ~/.local/share on Linux; empty on
// Windows, where those variables are the only source.
std::string userDataFallback();

// The folder for temporary files.
std::string tempDir();

// Creates `path` and every missing parent with owner-only permissions.
// Returns true when the folder exists afterwards.
bool makeDirs(const std::string& path);

// Joins path pieces with the platform's separator, skipping empty pieces.
std::string joinPath(std::initializer_list<std::string> parts);

}  // namespace norvane::platform
