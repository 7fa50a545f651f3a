// Forcing written bytes onto the disk. Safe from any thread.
#pragma once

#include <cstdio>

#include "base/error.h"

namespace norvane::platform {

// Flushes the stream and waits until the file's content is on the disk, so
// a file renamed into place afterwards survives a power cut whole. The
// system's message on failure.
Status syncToDisk(std::FILE* file);

}  // namespace norvane::platform
