/*
 * Splits the wide command line Windows keeps and returns it narrowed, without the program name;
 * argv is used only when that split cannot be had.
 */
#include "platform/command_line.h"

#include "platform/windows/wide.h"

namespace norvane::platform {

std::vector<std::string> programArguments(int argc, char** argv) {
  using CommandLineToArgvWFn = LPWSTR*(WINAPI*)(LPCWSTR, int*);
  std::vector<std::string> out;
  auto split = win::systemFunction<CommandLineToArgvWFn>(L"shell32.dll", "CommandLineToArgvW");
  int n = 0;
  LPWSTR* wide = split ? split(GetCommandLineW(), &n) : nullptr;
  if (!wide) {
    for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
    return out;
  }
  for (int i = 1; i < n; ++i) out.push_back(win::narrow(wide[i]));
  // The array and its strings are one allocation, so this single call, made after the copying,
  // frees both.
  LocalFree(wide);
  return out;
}

}  // namespace norvane::platform
