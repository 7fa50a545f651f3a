/*
 * Copies the arguments from index 1; argc of 1 or less gives an empty list.
 */
#include "platform/command_line.h"

namespace norvane::platform {

std::vector<std::string> programArguments(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
  return out;
}

}  // namespace norvane::platform
