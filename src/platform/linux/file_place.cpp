#include "platform/file_place.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace norvane::platform {
namespace {

Status systemError(int code) {
  if (code == EEXIST) return err(kNameTaken);
  return err(std::generic_category().message(code));
}

}  // namespace

Status renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int code = errno;
  // File systems without the flag (some network and FUSE ones): a hard
  // link is made only where no name exists, then the old name goes.
  if (code != EINVAL && code != ENOSYS && code != ENOTSUP) return systemError(code);
  if (::link(from.c_str(), to.c_str()) != 0) return systemError(errno);
  if (::unlink(from.c_str()) != 0) return systemError(errno);
  return {};
}

}  // namespace norvane::platform
