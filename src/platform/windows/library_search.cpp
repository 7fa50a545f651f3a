#include "platform/library_search.h"

#include "platform/windows/wide.h"

namespace norvane::platform {

// This flag exists from Windows 8 on, so the call cannot fail on the
// systems the program supports; the program's own run-time loads name
// System32 themselves either way (SystemLibrary, systemFunction).
void loadLibrariesFromSystemOnly() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

}  // namespace norvane::platform
