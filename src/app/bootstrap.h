// Turns an empty process into a running shop: binds the database to the
// machine, opens it and starts what serves it. Called once, on the main
// thread, after the single-instance check and initProcessState.
#pragma once

#include <memory>
#include <string>

#include "store/error.h"
#include "store/store.h"

namespace norvane::app {

inline constexpr char kVersion[] = "1.0.0";

// The live objects of a running program.
struct App {
  std::shared_ptr<store::Store> Store;
  std::string FP;  // the machine fingerprint, 64 hex digits
};

// On success the App; on failure the error of the step that failed, with
// nothing left running (a store opened by then is closed).
Result<App> Bootstrap(const std::string& version);

}  // namespace norvane::app
