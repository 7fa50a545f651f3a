// Adiantum on one 4096-byte database block, and XChaCha12 alone, on the
// 8-block AVX2 ChaCha12 code and on the forced 4-block baseline, side by
// side in one process. For the Windows build, which has no Google
// Benchmark; run it under Wine or on Windows:
//
//   adiantum_wine_bench [--reps N] [--iters N]
//
// Each repetition times `iters` calls of every series, the series in an
// order that rotates from one repetition to the next, so that a slow spell
// of the machine falls on all of them alike. Prints each series' median,
// fastest and slowest ns per block over the repetitions, and for each
// operation the baseline's median over the AVX2 code's, and the median of
// the per-repetition ratios.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/adiantum.h"
#include "crypto/chacha.h"

namespace {

using namespace norvane::crypto;

constexpr std::size_t kBlock = 4096;

enum class Op { encrypt, decrypt, xchacha12 };
constexpr const char* kOpNames[] = {"Adiantum encrypt 4096", "Adiantum decrypt 4096",
                                    "XChaCha12 4096"};

struct Series {
  Op op;
  bool baseline;
  std::vector<double> nsPerBlock;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::size_t argument(int argc, char** argv, const char* name, std::size_t fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0)
      return static_cast<std::size_t>(std::strtoull(argv[i + 1], nullptr, 10));
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t reps = std::max<std::size_t>(1, argument(argc, argv, "--reps", 21));
  const std::size_t iters = std::max<std::size_t>(1, argument(argc, argv, "--iters", 2000));

  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 24> nonce{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(1 + i * 37);
  for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(6 + i * 37);
  const Adiantum cipher(key);
  std::vector<std::uint8_t> data(kBlock);
  for (std::size_t i = 0; i < kBlock; ++i) data[i] = static_cast<std::uint8_t>(2 + i * 37);
  // The database's tweak: the block's file offset, 8 bytes little-endian.
  const std::uint8_t tweak[8] = {0x00, 0x30, 0x01, 0, 0, 0, 0, 0};

  const bool wide = chacha12UsesAvx2();
  std::printf("ChaCha12 code chosen here: %s\n",
              wide ? "8-block AVX2" : "4-block baseline (no AVX2)");
  std::printf("%zu repetitions of %zu calls per series, 4096-byte block\n\n", reps, iters);

  std::vector<Series> series;
  for (Op op : {Op::encrypt, Op::decrypt, Op::xchacha12}) {
    if (wide) series.push_back({op, false, {}});
    series.push_back({op, true, {}});
  }

  bool ok = true;
  const auto time = [&](const Series& s) {
    forceChaCha12BaselineForTesting(s.baseline);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < iters; ++i) {
      switch (s.op) {
        case Op::encrypt:
          ok &= cipher.encrypt(data.data(), kBlock, tweak, sizeof tweak);
          break;
        case Op::decrypt:
          ok &= cipher.decrypt(data.data(), kBlock, tweak, sizeof tweak);
          break;
        case Op::xchacha12:
          xchacha12Xor(key.data(), nonce.data(), 0, data.data(), kBlock);
          break;
      }
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    forceChaCha12BaselineForTesting(false);
    return took.count() / static_cast<double>(iters);
  };

  for (const Series& s : series) (void)time(s);  // warm-up: caches, page faults, clocks
  for (std::size_t r = 0; r < reps; ++r) {
    for (std::size_t k = 0; k < series.size(); ++k) {
      Series& s = series[(r + k) % series.size()];
      s.nsPerBlock.push_back(time(s));
    }
  }
  if (!ok) {
    std::fprintf(stderr, "a call failed\n");
    return 1;
  }

  std::printf("%-24s %-9s %12s %10s %10s %10s\n", "series", "code", "median ns", "min ns", "max ns",
              "MB/s");
  for (const Series& s : series) {
    const double med = median(s.nsPerBlock);
    const auto [lo, hi] = std::minmax_element(s.nsPerBlock.begin(), s.nsPerBlock.end());
    std::printf("%-24s %-9s %12.0f %10.0f %10.0f %10.1f\n", kOpNames[static_cast<int>(s.op)],
                s.baseline ? "baseline" : "avx2", med, *lo, *hi, kBlock * 1e3 / med);
  }
  if (wide) {
    std::printf("\n%-24s %16s %31s\n", "baseline / avx2", "ratio of medians",
                "median of per-repetition ratios");
    for (std::size_t i = 0; i + 1 < series.size(); i += 2) {
      const Series& avx2 = series[i];
      const Series& base = series[i + 1];
      std::vector<double> ratios;
      for (std::size_t r = 0; r < reps; ++r)
        ratios.push_back(base.nsPerBlock[r] / avx2.nsPerBlock[r]);
      std::printf("%-24s %16.2f %31.2f\n", kOpNames[static_cast<int>(avx2.op)],
                  median(base.nsPerBlock) / median(avx2.nsPerBlock), median(ratios));
    }
  }
  // Keeps the work observable.
  std::printf("\n(checksum %02x)\n", data[0] ^ data[kBlock - 1]);
  return 0;
}
