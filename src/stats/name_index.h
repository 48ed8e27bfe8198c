#ifndef TOLVEX_STATS_NAME_INDEX_H_
#define TOLVEX_STATS_NAME_INDEX_H_

// How the area index (see record_index.h and AreaKeys in statistics.h)
// keys its records by name: a name's head, its first sixteen bytes as two
// words, which settles most look-ups without a call or a loop, and the
// hash of a name under a key drawn for each index (see keyed_hash.h),
// which reads those words, most names of a log being no longer.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "stats/keyed_hash.h"

namespace tolvex {

/// A name and its first 16 bytes as two words, the bytes past the name 0:
/// what a look-up hashes and compares, most names being no longer.
struct NameHead {
  std::string_view name;
  std::uint64_t words[2];

  /// Of a name after which at least 16 bytes are readable, whatever they
  /// hold (as in the line buffer): two loads, masked.
  static NameHead OfPadded(std::string_view name) {
    const std::size_t n = name.size();
    std::uint64_t lo;
    std::uint64_t hi;
    std::memcpy(&lo, name.data(), 8);
    std::memcpy(&hi, name.data() + 8, 8);
    return {name, {lo & BytesMask(n), n > 8 ? hi & BytesMask(n - 8) : 0}};
  }

  /// Of any name.
  static NameHead Of(std::string_view name) {
    NameHead head{name, {0, 0}};
    // An empty name may have no bytes at all behind it.
    if (!name.empty()) std::memcpy(head.words, name.data(), name.size() < 16 ? name.size() : 16);
    return head;
  }

  /// The low `n` bytes of a word (all of them from 8 on).
  static std::uint64_t BytesMask(std::size_t n) {
    if (n >= 8) return ~std::uint64_t{0};
    // Two shifts, each below 64.
    return ~((~std::uint64_t{0} << (4 * n)) << (4 * n));
  }
};

/// Hashes names under one key. A copy hashes as the original does.
class NameHasher {
 public:
  explicit NameHasher(const HashKey& key) : key_(key) {}

  std::uint64_t Hash(std::string_view name) const {
    return name.size() <= 16 ? Hash(NameHead::Of(name)) : HashOf(name);
  }

  /// The same hash, of a name's head.
  std::uint64_t Hash(const NameHead& head) const {
    if (head.name.size() > 16) return HashOf(head.name);
    return Last(head.words[0], head.words[1], key_.words[0], head.name.size());
  }

 private:
  // Two words a step, each multiplied with the other after the key and the
  // state so far are mixed in; the last 1 to 16 bytes as two words (the
  // bytes past the name zero) in one step more (Last); then the length.
  std::uint64_t HashOf(std::string_view name) const {
    const char* p = name.data();
    std::size_t n = name.size();
    std::uint64_t h = key_.words[0];
    while (n > 16) {
      h = MultiplyFold(Word(p) ^ key_.words[1], Word(p + 8) ^ h);
      p += 16;
      n -= 16;
    }
    std::uint64_t a;
    std::uint64_t b = 0;
    if (n > 8) {
      a = Word(p);
      b = LastBytes(name, p + 8, n - 8);
    } else {
      a = LastBytes(name, p, n);
    }
    return Last(a, b, h, name.size());
  }

  std::uint64_t Last(std::uint64_t a, std::uint64_t b, std::uint64_t h, std::size_t size) const {
    h = MultiplyFold(a ^ key_.words[1], b ^ h);
    return MultiplyFold(h ^ key_.words[2], size ^ key_.words[3]);
  }

  static std::uint64_t Word(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
  }

  // The `count` (0 to 8) bytes at `p`, which end the name, as a word.
  static std::uint64_t LastBytes(std::string_view name, const char* p, std::size_t count) {
    if (count == 0) return 0;
    std::uint64_t word = 0;
    if (name.size() >= 8) {
      // The last eight bytes of the name, shifted down to its last `count`.
      std::memcpy(&word, p + count - 8, 8);
      return word >> (64 - 8 * count);
    }
    std::memcpy(&word, p, count);
    return word;
  }

  HashKey key_;
};

}  // namespace tolvex

#endif  // TOLVEX_STATS_NAME_INDEX_H_
