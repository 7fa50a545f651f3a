/*
 * An empty body: calling this on Linux has no effect.
 */
#include "platform/library_search.h"

namespace norvane::platform {

void loadLibrariesFromSystemOnly() {}

}  // namespace norvane::platform
