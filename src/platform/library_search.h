// Where the process looks for the libraries it loads by name.
#pragma once

namespace norvane::platform {

// From here on every library loaded by a bare name, the loads the system
// makes for the process included, is looked for in the system folder
// (System32) only: never beside the executable, in the current folder or
// on PATH, where anyone may leave a file of that name. KnownDLLs and the
// executable's imports are taken from the system before main already.
// Nothing to do on Linux, whose loader never looks in those places. Call
// first thing in main, before any thread starts or library loads.
void loadLibrariesFromSystemOnly();

}  // namespace norvane::platform
