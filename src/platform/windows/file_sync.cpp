#include "platform/file_sync.h"

#include "platform/windows/wide.h"

#include <io.h>

#include <cerrno>
#include <system_error>

namespace norvane::platform {

Status syncToDisk(std::FILE* file) {
  if (std::fflush(file) != 0) return err(std::generic_category().message(errno));
  // The runtime's buffer is now in the system's cache; this waits until
  // the cache has written the file out.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE) return err(std::generic_category().message(EBADF));
  if (!FlushFileBuffers(handle)) {
    const DWORD code = GetLastError();
    const std::string text = win::systemMessage(code);
    return err(text.empty() ? "system error " + std::to_string(code) : text);
  }
  return {};
}

}  // namespace norvane::platform
