// The 8-block ChaCha12 keystream for processors with AVX2, chosen at run
// time. Internal to chacha.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::crypto {

// True when this build has the 8-block code and the processor runs it.
bool chacha12Avx2Available();

// XORs the keystream of state st (words 12-13 ignored; blocks from counter)
// into the whole 512-byte batches of data. Returns the bytes done, a
// multiple of 512 (0 when unavailable).
std::size_t chacha12XorAvx2(const std::uint32_t st[16], std::uint64_t counter, std::uint8_t* data,
                            std::size_t len);

}  // namespace norvane::crypto
