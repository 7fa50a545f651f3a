// A fresh folder under the temporary folder, removed with its contents when
// the object goes away.
#pragma once

#include <filesystem>
#include <string>

#include "platform/utf8_path.h"

namespace norvane::testing {

using platform::utf8Path;
using platform::utf8String;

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
