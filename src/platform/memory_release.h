// Handing freed heap memory back to the system. Safe from any thread.
#pragma once

#include <cstddef>

namespace norvane::platform {

// The bytes the heap holds free but still mapped (glibc: all arenas); 0
// where the heap does not say (Windows).
std::size_t freeHeapBytes();

// Returns the heap's free pages to the system, so the resident size falls
// back after a large piece of work freed its buffers. Worth it only then:
// trimming also breaks up the huge pages the live data shares with free
// blocks, which slows every later read that walks that data. Does nothing
// on Windows, whose heap needs no help.
void releaseFreedMemory();

}  // namespace norvane::platform
