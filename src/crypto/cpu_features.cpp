// Built without -mavx2 like everything but chacha_avx2.cpp: this code runs
// before anyone knows that AVX2 instructions are allowed.
#include "crypto/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace norvane::crypto {

bool processorRunsAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  // XGETBV faults unless OSXSAVE is set; AVX is the base that AVX2 needs.
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  unsigned xcr0 = 0, xcr0High = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  // A processor with AVX2 whose OS does not save YMM state (an old kernel, a
  // hypervisor that masks it) must not run it: upper halves would be lost.
  constexpr unsigned kXmmAndYmmState = 0x6;
  if ((xcr0 & kXmmAndYmmState) != kXmmAndYmmState) return false;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ebx & bit_AVX2) != 0;
#else
  return false;
#endif
}

}  // namespace norvane::crypto
