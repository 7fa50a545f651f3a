// ChaCha12 in its original form (64-bit block counter in words 12-13, 8-byte
// nonce in words 14-15), HChaCha12 and XChaCha12. Pure functions, no state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::crypto {

// XORs the ChaCha12 keystream into data (in place), starting at 64-byte block
// `counter`. key is 32 bytes (16-byte keys are expanded as in the original
// "expand 16-byte k" form when keyLen is 16); nonce is 8 bytes.
void chacha12Xor(const std::uint8_t* key, std::size_t keyLen, const std::uint8_t nonce[8],
                 std::uint64_t counter, std::uint8_t* data, std::size_t len);

// HChaCha12: derives a 32-byte subkey from a 32-byte key and a 16-byte input.
void hchacha12(const std::uint8_t key[32], const std::uint8_t in[16], std::uint8_t out[32]);

// XChaCha12: HChaCha12 over key and nonce[0:16], then ChaCha12 with
// nonce[16:24], XORed into data in place from block `counter`.
void xchacha12Xor(const std::uint8_t key[32], const std::uint8_t nonce[24], std::uint64_t counter,
                  std::uint8_t* data, std::size_t len);

// True when the functions above run the 8-block AVX2 code: this build has it
// (x86-64), the processor and the operating system run it, and it is not
// forced off. The processor is asked once per process.
bool chacha12UsesAvx2();

// Tests and benchmarks only, to compare both codes in one process: true
// makes every later call run the 4-block baseline code, false returns to
// the processor's choice. Safe from any thread; a call already running
// keeps the code it started with.
void forceChaCha12BaselineForTesting(bool force);

}  // namespace norvane::crypto
