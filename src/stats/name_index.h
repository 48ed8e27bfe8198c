#ifndef TOLVEX_STATS_NAME_INDEX_H_
#define TOLVEX_STATS_NAME_INDEX_H_

// NameIndex finds a record by its exact name in constant time (see
// record_index.h), beside a table that keeps the records in their report
// order. Area names of a log are short, so the hash reads them eight bytes at
// a time.
//
// Record must have a `name` member convertible to std::string_view.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "stats/record_index.h"

namespace tolvex {

template <typename Record>
struct NameKeys;

template <typename Record>
class NameIndex : public RecordIndex<Record, NameKeys<Record>> {
 public:
  static std::uint64_t Hash(std::string_view name) { return HashOf(name, false); }

  /// Hash, for a name after which at least 8 bytes are readable.
  static std::uint64_t HashPadded(std::string_view name) { return HashOf(name, true); }

 private:
  // Eight bytes at a time, then the last 1 to 7 as one word. Where 8 bytes
  // are readable after the name (`padded`) that word is one masked load.
  static std::uint64_t HashOf(std::string_view name, bool padded) {
    const char* p = name.data();
    std::size_t n = name.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    while (n >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
      p += 8;
      n -= 8;
    }
    std::uint64_t tail = 0;
    if (n != 0) {
      if (padded) {
        std::memcpy(&tail, p, 8);
        tail &= ~std::uint64_t{0} >> (64 - 8 * n);
      } else if (name.size() >= 8) {
        // The last eight bytes of the name, shifted down to its last n.
        std::memcpy(&tail, p + n - 8, 8);
        tail >>= 64 - 8 * n;
      } else {
        std::memcpy(&tail, p, n);
      }
    }
    h = (h ^ tail) * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
  }
};

template <typename Record>
struct NameKeys {
  using Key = std::string_view;

  static std::uint64_t HashOfRecord(const Record& record) {
    return NameIndex<Record>::Hash(record.name);
  }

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
};

}  // namespace tolvex

#endif  // TOLVEX_STATS_NAME_INDEX_H_
