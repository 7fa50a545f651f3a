// A fresh folder under the temporary folder, removed with its contents when
// the object goes away.
#pragma once

#include <filesystem>
#include <string>

namespace norvane::testing {

// Paths to and from UTF-8 text. A plain std::string is read in the
// system's narrow encoding, which on Windows is not UTF-8 for the standard
// library even when the process code page is.
inline std::filesystem::path utf8Path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string utf8String(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` (UTF-8) in the folder, in UTF-8 like every path the
  // program handles.
  std::string file(const std::string& name) const { return utf8String(path_ / utf8Path(name)); }

 private:
  std::filesystem::path path_;
};

// The whole content of a file, or empty when it cannot be read.
std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

}  // namespace norvane::testing
