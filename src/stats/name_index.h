#ifndef TOLVEX_STATS_NAME_INDEX_H_
#define TOLVEX_STATS_NAME_INDEX_H_

// NameIndex finds a record by its exact name in constant time, beside a table
// that keeps the records in their report order.
//
// Open addressing with linear probing in a power-of-two array of slots, kept
// at most half full. A slot is 16 bytes: the high half of the name's hash and
// the record, whose own name (which never changes) settles a match. Small
// slots keep the index of ten thousand areas in the near caches; area names of
// a log are short, so the hash reads them eight bytes at a time.
//
// Record must have a `name` member convertible to std::string_view.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tolvex {

template <typename Record>
class NameIndex {
 public:
  static std::uint64_t Hash(std::string_view name) { return HashOf(name, false); }

  /// Hash, for a name after which at least 8 bytes are readable.
  static std::uint64_t HashPadded(std::string_view name) { return HashOf(name, true); }

  /// The record of `name`, or nullptr. `hash` is Hash(name).
  Record* Find(std::string_view name, std::uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.record == nullptr) return nullptr;
      if (slot.tag == tag && SameName(slot.record->name, name)) return slot.record;
    }
  }

  /// Asks for the slot of `hash` to be fetched into the cache, for the
  /// PrefetchRecord and Find of that hash soon after. Only a hint.
  void PrefetchSlot(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }

  /// Asks for the record in the slot of `hash` to be fetched into the cache,
  /// once the slot is there. Only a hint: a collision finds another.
  void PrefetchRecord(std::uint64_t hash) const {
    if (slots_.empty()) return;
    const Record* record = slots_[hash & (slots_.size() - 1)].record;
    if (record != nullptr) __builtin_prefetch(record);
  }

  /// Adds a record; `hash` is Hash of its name.
  void Add(std::uint64_t hash, Record* record) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Place(hash, {static_cast<std::uint32_t>(hash >> 32), record});
    ++count_;
  }

 private:
  // Names are short: compared eight bytes at a time in line, without a call.
  static bool SameName(std::string_view a, std::string_view b) {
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

  struct Slot {
    std::uint32_t tag = 0;     // The high half of the name's hash.
    Record* record = nullptr;  // nullptr: the slot is free.
  };

  void Place(std::uint64_t hash, const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].record != nullptr) i = (i + 1) & mask;
    slots_[i] = slot;
  }

  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.record != nullptr) Place(Hash(slot.record->name), slot);
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace tolvex

#endif  // TOLVEX_STATS_NAME_INDEX_H_
