// What the processor and the operating system let this program run, read
// from CPUID and XGETBV on each call (callers keep the answer). Safe from
// any thread.
#pragma once

namespace norvane::crypto {

// True when the processor has AVX2 and the operating system saves the YMM
// registers on a context switch (OSXSAVE set, XCR0 bits 1 and 2), so
// 256-bit code may run. False on other architectures.
bool processorRunsAvx2();

}  // namespace norvane::crypto
