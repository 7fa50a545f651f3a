/*
 * Reports zero freed heap bytes and releases nothing on Windows.
 */
#include "platform/memory_release.h"

namespace norvane::platform {

std::size_t freeHeapBytes() { return 0; }

void releaseFreedMemory() {}

}  // namespace norvane::platform
