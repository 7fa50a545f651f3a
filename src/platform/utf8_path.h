// Paths to and from the UTF-8 text the program keeps them in. A plain
// std::string is read by std::filesystem in the system's narrow code page,
// which on Windows is not UTF-8 even when the process's code page is, so a
// profile folder such as "C:\Users\Amélie" would become another folder.
#pragma once

#include <filesystem>
#include <string>

namespace norvane::platform {

inline std::filesystem::path utf8Path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8String(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace norvane::platform
