/*
 * Drains the stdio buffer before fsync, which only covers bytes the kernel already has.
 */
#include "platform/file_sync.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace norvane::platform {

Status syncToDisk(std::FILE* file) {
  if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0)
    return err(std::generic_category().message(errno));
  return {};
}

}  // namespace norvane::platform
