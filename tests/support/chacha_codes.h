// Runs a check on every ChaCha12 code this machine has: the one chosen for
// its processor and, where that is the 8-block AVX2 code, the 4-block
// baseline too. Tests on one thread only (the switch is process-wide).
#pragma once

#include <gtest/gtest.h>

#include "crypto/chacha.h"

namespace norvane::testing {

// Forces the baseline code for its lifetime.
class BaselineForced {
 public:
  BaselineForced() { crypto::forceChaCha12BaselineForTesting(true); }
  ~BaselineForced() { crypto::forceChaCha12BaselineForTesting(false); }
  BaselineForced(const BaselineForced&) = delete;
  BaselineForced& operator=(const BaselineForced&) = delete;
};

template <typename Check>
void onEveryChaChaCode(Check&& check) {
  const bool wide = crypto::chacha12UsesAvx2();
  {
    SCOPED_TRACE(wide ? "ChaCha12 on the AVX2 code" : "ChaCha12 on the baseline code");
    check();
  }
  if (wide) {
    const BaselineForced baseline;
    SCOPED_TRACE("ChaCha12 on the baseline code (forced)");
    check();
  }
}

}  // namespace norvane::testing
