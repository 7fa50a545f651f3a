// The process being asked to stop (SIGINT or SIGTERM on Linux, Ctrl+C or
// console close on Windows): waited for by headless runs, acted on by the
// desktop window.
#pragma once

#include <functional>

namespace norvane::platform {

// Routes stop requests to waitForStopRequest instead of ending the process.
// Call first thing in main, before any thread starts, so that every thread
// inherits the routing.
void prepareStopRequest();

// Blocks until the process is asked to stop.
void waitForStopRequest();

// Calls `stop` on a background thread at each stop request. Unlike the pair
// above it does not rely on every thread keeping the signals blocked: the
// web view's engine runs threads with all signals unblocked, where a plain
// request would end the process outright. Call once, instead of
// prepareStopRequest.
void onStopRequest(std::function<void()> stop);

}  // namespace norvane::platform
