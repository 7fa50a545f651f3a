// Waiting on a condition a test can observe, on every system the tests
// build on: the one polling wait of the tests.
#pragma once

#include <chrono>
#include <functional>

namespace norvane::testing {

// Polls cond until it holds or the limit passes; true when it held. It
// looks again at once and then less often, up to every 100 ms, so a cheap
// condition is seen soon after it holds and a costly one (a query, a
// process) is not asked in a tight loop. The default limit suits anything
// that holds within moments, given room for a loaded machine.
bool eventually(const std::function<bool()>& cond,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace norvane::testing
