#ifndef TOLVEX_STATS_NAME_INDEX_H_
#define TOLVEX_STATS_NAME_INDEX_H_

// NameIndex finds a record by its exact name in constant time (see
// record_index.h), beside a table that keeps the records in their report
// order. Each index hashes under a key of its own (see keyed_hash.h); area
// names of a log are short, so the hash reads them sixteen bytes a step.
//
// Record must have a `name` member convertible to std::string_view.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "stats/keyed_hash.h"
#include "stats/record_index.h"

namespace tolvex {

/// Hashes names under one key. A copy hashes as the original does: the
/// scan's reading thread hashes area names ahead with a copy of the area
/// index's.
class NameHasher {
 public:
  explicit NameHasher(const HashKey& key) : key_(key) {}

  std::uint64_t Hash(std::string_view name) const { return HashOf(name, false); }

  /// Hash, for a name after which at least 8 bytes are readable.
  std::uint64_t HashPadded(std::string_view name) const { return HashOf(name, true); }

 private:
  // Two words a step, each multiplied with the other after the key and the
  // state so far are mixed in; the last 1 to 16 bytes as two words (the
  // bytes past the name zero) in one step more; then the length. Where 8
  // bytes are readable after the name (`padded`) a word of its last bytes is
  // one masked load.
  std::uint64_t HashOf(std::string_view name, bool padded) const {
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
      b = LastBytes(name, p + 8, n - 8, padded);
    } else {
      a = LastBytes(name, p, n, padded);
    }
    h = MultiplyFold(a ^ key_.words[1], b ^ h);
    return MultiplyFold(h ^ key_.words[2], name.size() ^ key_.words[3]);
  }

  static std::uint64_t Word(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
  }

  // The `count` (0 to 8) bytes at `p`, which end the name, as a word.
  static std::uint64_t LastBytes(std::string_view name, const char* p, std::size_t count,
                                 bool padded) {
    if (count == 0) return 0;
    std::uint64_t word = 0;
    if (padded) {
      std::memcpy(&word, p, 8);
      return word & (~std::uint64_t{0} >> (64 - 8 * count));
    }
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

template <typename Record>
struct NameKeys {
  using Key = std::string_view;

  /// Hashes under a freshly drawn key.
  NameKeys() : hasher(DrawHashKey()) {}

  std::uint64_t HashOfRecord(const Record& record) const { return hasher.Hash(record.name); }

  // A long name lies outside its record (a short one within).
  static void PrefetchKey(const Record& record) {
    __builtin_prefetch(std::string_view(record.name).data());
  }

  // Names are short: compared eight bytes at a time in line, without a call.
  static bool Matches(const Record& record, std::string_view b) {
    const std::string_view a = record.name;
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n < 8) {
      for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != q[i]) return false;
      }
      return true;
    }
    std::uint64_t x;
    std::uint64_t y;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&x, p + i, 8);
      std::memcpy(&y, q + i, 8);
      if (x != y) return false;
    }
    // The last eight bytes, overlapping the words before.
    std::memcpy(&x, p + n - 8, 8);
    std::memcpy(&y, q + n - 8, 8);
    return x == y;
  }

  NameHasher hasher;
};

template <typename Record>
class NameIndex : public RecordIndex<Record, NameKeys<Record>> {
 public:
  /// What the hashes handed to this index must come from.
  const NameHasher& hasher() const { return this->keys().hasher; }

  std::uint64_t Hash(std::string_view name) const { return hasher().Hash(name); }
  std::uint64_t HashPadded(std::string_view name) const { return hasher().HashPadded(name); }
};

}  // namespace tolvex

#endif  // TOLVEX_STATS_NAME_INDEX_H_
