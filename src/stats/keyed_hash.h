#ifndef TOLVEX_STATS_KEYED_HASH_H_
#define TOLVEX_STATS_KEYED_HASH_H_

// The record indexes hash their keys under a secret of their own. Area names
// arrive in other nodes' mail: under a fixed hash function whoever writes
// them can pick names that all share one slot and tag, and then every new
// name walks past all the ones before it, so the scan's time grows with the
// square of their number (100,000 such names, a 6 MB log, took some fifteen
// seconds of CPU, as many ordinary names under half of one). A key drawn
// afresh for each index from the system's random source leaves nobody able
// to tell which names fall together.
//
// The hashes mix with the multiply-fold of fast keyed hash functions: the
// 128-bit product of two words, its low half xor its high half. Each factor
// is a word of input xor a word of the key (or of the state so far), so a
// chosen input cannot choose the factors; a factor of 0, which would blind
// the product, needs the key itself.

#include <cstdint>

namespace tolvex {

/// The secret under which one index hashes its keys.
struct HashKey {
  std::uint64_t words[4];
};

/// A fresh key from the system's random source; should that be closed to
/// the program, from the clock and the process id. Never fails.
HashKey DrawHashKey();

/// The low half of the 128-bit product of `a` and `b` xor its high half.
inline std::uint64_t MultiplyFold(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ using Product = unsigned __int128;
  const Product product = static_cast<Product>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
#else
  // The same product from four of 32 by 32 bits.
  const std::uint64_t a_low = a & 0xFFFFFFFFu;
  const std::uint64_t a_high = a >> 32;
  const std::uint64_t b_low = b & 0xFFFFFFFFu;
  const std::uint64_t b_high = b >> 32;
  const std::uint64_t low_low = a_low * b_low;
  const std::uint64_t high_low = a_high * b_low;
  const std::uint64_t low_high = a_low * b_high;
  const std::uint64_t middle = (low_low >> 32) + (high_low & 0xFFFFFFFFu) + low_high;
  const std::uint64_t low = (middle << 32) | (low_low & 0xFFFFFFFFu);
  const std::uint64_t high = a_high * b_high + (high_low >> 32) + (middle >> 32);
  return low ^ high;
#endif
}

}  // namespace tolvex

#endif  // TOLVEX_STATS_KEYED_HASH_H_
