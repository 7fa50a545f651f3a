// Waiting for the process to be asked to stop (SIGINT or SIGTERM on Linux,
// Ctrl+C or console close on Windows), for headless runs.
#pragma once

namespace norvane::platform {

// Routes stop requests to waitForStopRequest instead of ending the process.
// Call first thing in main, before any thread starts, so that every thread
// inherits the routing.
void prepareStopRequest();

// Blocks until the process is asked to stop.
void waitForStopRequest();

}  // namespace norvane::platform
