// The program's arguments, after its own name, as UTF-8. On Windows argv
// is in the ANSI code page, which cannot name every file ("C:\Users\Amélie"
// may survive, an Arabic folder name does not), so the wide command line
// is read instead.
#pragma once

#include <string>
#include <vector>

namespace norvane::platform {

std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace norvane::platform
