/*
 * Makes a folder if needed, then tries it by creating and deleting a small file, because a folder
 * that exists may still refuse new files. Success is an empty result; failure is a short phrase
 * for display.
 */
#include "platform/writable_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/folders.h"
#include "platform/utf8_path.h"

namespace norvane::platform {

std::expected<void, std::string> prepareWritableFolder(const std::string& path) {
  if (!makeDirs(path)) {
    std::error_code ec;
    const bool isFile = std::filesystem::exists(utf8Path(path), ec) && !std::filesystem::is_directory(utf8Path(path), ec);
    return std::unexpected(isFile ? std::string("a file of that name is in the way")
                                  : std::string("the folder cannot be created"));
  }
  const std::filesystem::path probe = utf8Path(path) / ".norvane-write-test";
  errno = 0;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (out) out << "ok";
    if (!out) {
      // Read before any other call can overwrite it. Zero means no system reason is known, so the
      // brackets are left out.
      const int code = errno;
      return std::unexpected("no file can be written there" +
                             (code ? " (" + std::generic_category().message(code) + ")" : std::string()));
    }
  }
  std::error_code ec;
  // The stream's block has ended, so the file is closed; Windows would not delete it while open.
  std::filesystem::remove(probe, ec);
  return {};
}

}  // namespace norvane::platform
