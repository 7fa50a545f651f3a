// The 8-block ChaCha12 keystream for processors with AVX2, chosen at run
// time. Internal to chacha.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::crypto {

// True when this build compiled the 8-block code (x86-64). A constant, not a
// function of that file, so asking runs none of its AVX2 instructions; whether
// the processor runs them is processorRunsAvx2() (crypto/cpu_features.h).
extern const bool kChaCha12Avx2Built;

// XORs the keystream of state st (words 12-13 ignored; blocks from counter)
// into the whole 512-byte batches of data. Returns the bytes done, a
// multiple of 512 (0 when not built). Call only when processorRunsAvx2().
std::size_t chacha12XorAvx2(const std::uint32_t st[16], std::uint64_t counter, std::uint8_t* data,
                            std::size_t len);

}  // namespace norvane::crypto
