// The ChaCha double round, shared by the 4-lane and 8-lane keystream code.
// T is a scalar word or a vector of words (one lane per block).
#pragma once

namespace norvane::crypto::detail {

constexpr int kChachaDoubleRounds = 6;  // ChaCha12

template <int N, typename T>
[[gnu::always_inline]] inline T rotl(T x) {
  return (x << N) | (x >> (32 - N));
}

template <typename T>
[[gnu::always_inline]] inline void quarterRound(T& a, T& b, T& c, T& d) {
  a += b; d ^= a; d = rotl<16>(d);
  c += d; b ^= c; b = rotl<12>(b);
  a += b; d ^= a; d = rotl<8>(d);
  c += d; b ^= c; b = rotl<7>(b);
}

template <typename T>
[[gnu::always_inline]] inline void doubleRounds(T x[16]) {
  for (int i = 0; i < kChachaDoubleRounds; ++i) {
    quarterRound(x[0], x[4], x[8], x[12]);
    quarterRound(x[1], x[5], x[9], x[13]);
    quarterRound(x[2], x[6], x[10], x[14]);
    quarterRound(x[3], x[7], x[11], x[15]);
    quarterRound(x[0], x[5], x[10], x[15]);
    quarterRound(x[1], x[6], x[11], x[12]);
    quarterRound(x[2], x[7], x[8], x[13]);
    quarterRound(x[3], x[4], x[9], x[14]);
  }
}

}  // namespace norvane::crypto::detail
