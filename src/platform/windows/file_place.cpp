#include "platform/file_place.h"

#include "platform/windows/wide.h"

namespace norvane::platform {

Status renameNoReplace(const std::string& from, const std::string& to) {
  const std::wstring target = win::widen(to);
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name exists.
  if (MoveFileExW(win::widen(from).c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return err(kNameTaken);
  // A folder of that name, or a file another program holds open, may say
  // "access denied" instead: the name is taken all the same.
  if (code == ERROR_ACCESS_DENIED && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
    return err(kNameTaken);
  const std::string text = win::systemMessage(code);
  return err(text.empty() ? "system error " + std::to_string(code) : text);
}

}  // namespace norvane::platform
