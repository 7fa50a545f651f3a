// Cost of enciphering one 4096-byte database block: Adiantum next to
// OpenSSL's AES-256-XTS on the same buffer, and Adiantum's parts alone.
// The "_Baseline" runs force the 4-block ChaCha12 code where the processor
// would run the AVX2 one. Throughput is reported as bytes/second;
// ns/byte = 1e9 / that.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <vector>

#include "crypto/adiantum.h"
#include "crypto/chacha.h"
#include "crypto/nh.h"

namespace {

using namespace norvane::crypto;

constexpr std::size_t kBlock = 4096;

std::vector<std::uint8_t> filled(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 37);
  return v;
}

void setThroughput(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}

// When asked, forces the baseline ChaCha12 code until the benchmark ends.
class ChaChaCode {
 public:
  explicit ChaChaCode(bool baseline) { forceChaCha12BaselineForTesting(baseline); }
  ~ChaChaCode() { forceChaCha12BaselineForTesting(false); }
  ChaChaCode(const ChaChaCode&) = delete;
  ChaChaCode& operator=(const ChaChaCode&) = delete;
};

template <bool Encrypt, bool Baseline = false>
void BM_Adiantum(benchmark::State& state) {
  const ChaChaCode code(Baseline);
  const auto key = filled(32, 1);
  const Adiantum cipher(std::span<const std::uint8_t, 32>(key.data(), 32));
  auto data = filled(kBlock, 2);
  // The database's tweak: the block's file offset, 8 bytes little-endian.
  std::uint8_t tweak[8] = {0x00, 0x30, 0x01, 0, 0, 0, 0, 0};
  for (auto _ : state) {
    const bool ok = Encrypt ? cipher.encrypt(data.data(), data.size(), tweak, sizeof tweak)
                            : cipher.decrypt(data.data(), data.size(), tweak, sizeof tweak);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  setThroughput(state);
}
BENCHMARK(BM_Adiantum<true>)->Name("Adiantum_Encrypt_4096");
BENCHMARK(BM_Adiantum<false>)->Name("Adiantum_Decrypt_4096");
BENCHMARK(BM_Adiantum<true, true>)->Name("Adiantum_Encrypt_4096_Baseline");
BENCHMARK(BM_Adiantum<false, true>)->Name("Adiantum_Decrypt_4096_Baseline");

// AES-256-XTS with a fresh 16-byte tweak per block, as a disk or database
// layer would use it. The context is keyed once; only the IV changes.
template <bool Encrypt>
void BM_AesXts(benchmark::State& state) {
  const auto key = filled(64, 3);  // two distinct AES-256 keys
  auto data = filled(kBlock, 4);
  std::uint8_t iv[16] = {0x00, 0x30, 0x01};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr ||
      EVP_CipherInit_ex(ctx, EVP_aes_256_xts(), nullptr, key.data(), iv, Encrypt ? 1 : 0) != 1) {
    state.SkipWithError("AES-256-XTS setup failed");
    EVP_CIPHER_CTX_free(ctx);
    return;
  }
  for (auto _ : state) {
    int outLen = 0;
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, -1) != 1 ||
        EVP_CipherUpdate(ctx, data.data(), &outLen, data.data(), static_cast<int>(data.size())) !=
            1) {
      state.SkipWithError("AES-256-XTS failed");
      break;
    }
    benchmark::DoNotOptimize(outLen);
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(ctx);
  setThroughput(state);
}
BENCHMARK(BM_AesXts<true>)->Name("AES256_XTS_Encrypt_4096");
BENCHMARK(BM_AesXts<false>)->Name("AES256_XTS_Decrypt_4096");

// Adiantum's stream part: HChaCha12 plus 64 ChaCha12 blocks.
template <bool Baseline = false>
void BM_XChaCha12(benchmark::State& state) {
  const ChaChaCode code(Baseline);
  const auto key = filled(32, 5);
  const auto nonce = filled(24, 6);
  auto data = filled(kBlock, 7);
  for (auto _ : state) {
    xchacha12Xor(key.data(), nonce.data(), 0, data.data(), data.size());
    benchmark::ClobberMemory();
  }
  setThroughput(state);
}
BENCHMARK(BM_XChaCha12<>)->Name("XChaCha12_4096");
BENCHMARK(BM_XChaCha12<true>)->Name("XChaCha12_4096_Baseline");

// NH alone over four 1024-byte chunks. Adiantum runs the hash twice per block.
void BM_Nh(benchmark::State& state) {
  const auto key = filled(kNhKeyBytes, 8);
  const auto data = filled(kBlock, 9);
  std::array<std::uint8_t, 32 * (kBlock / kNhChunkBytes)> out{};
  for (auto _ : state) {
    for (std::size_t c = 0; c < kBlock / kNhChunkBytes; ++c)
      nhChunk(key.data(), data.data() + c * kNhChunkBytes, kNhChunkBytes, out.data() + 32 * c);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  setThroughput(state);
}
BENCHMARK(BM_Nh)->Name("NH_4096");

// NH plus the Poly1305 that absorbs its outputs.
void BM_NhPoly1305(benchmark::State& state) {
  const auto key = filled(16 + kNhKeyBytes, 10);
  const auto data = filled(kBlock, 11);
  std::array<std::uint8_t, 16> out{};
  for (auto _ : state) {
    nhPoly1305(key.data(), key.data() + 16, data.data(), data.size(), out.data());
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  setThroughput(state);
}
BENCHMARK(BM_NhPoly1305)->Name("NHPoly1305_4096");

}  // namespace

BENCHMARK_MAIN();
