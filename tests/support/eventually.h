// Waiting on a condition a test can observe, on every system the tests
// build on.
#pragma once

#include <chrono>
#include <functional>

namespace norvane::testing {

// Polls cond until it holds or the limit passes; true when it held.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit);

}  // namespace norvane::testing
