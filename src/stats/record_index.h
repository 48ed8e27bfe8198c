#ifndef TOLVEX_STATS_RECORD_INDEX_H_
#define TOLVEX_STATS_RECORD_INDEX_H_

// RecordIndex finds a record by its key in constant time, beside a table that
// keeps the records in their report order.
//
// Open addressing with linear probing in a power-of-two array of slots, kept
// at most half full. A slot is 16 bytes: the high half of the key's hash and
// the record, whose own key (which never changes) settles a match. Small
// slots keep the index of ten thousand records in the near caches, and a
// look-up touches only its slot and the record it wants anyway.
//
// Keys gives the Key type, HashOfRecord(record) (the hash of its key) and
// Matches(record, key). Each index holds Keys made by their default
// constructor, which draws the key of the index's hash (see keyed_hash.h):
// the hashes handed to the index must come from its keys().

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tolvex {

template <typename Record, typename Keys>
class RecordIndex {
 public:
  using Key = typename Keys::Key;

  /// How this index hashes its keys.
  const Keys& keys() const { return keys_; }

  /// The record of `key`, or nullptr. `hash` is the hash of the key.
  Record* Find(const Key& key, std::uint64_t hash) const {
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.record == nullptr) return nullptr;
      if (slot.tag == tag && Keys::Matches(*slot.record, key)) return slot.record;
    }
  }

  /// Forgets every record.
  void Clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    count_ = 0;
  }

  /// Adds a record; `hash` is the hash of its key.
  void Add(std::uint64_t hash, Record* record) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Place(hash, {static_cast<std::uint32_t>(hash >> 32), record});
    ++count_;
  }

 private:
  struct Slot {
    std::uint32_t tag = 0;     // The high half of the key's hash.
    Record* record = nullptr;  // nullptr: the slot is free.
  };

  void Place(std::uint64_t hash, const Slot& slot) {
    std::size_t i = hash & mask_;
    while (slots_[i].record != nullptr) i = (i + 1) & mask_;
    slots_[i] = slot;
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.record != nullptr) Place(keys_.HashOfRecord(*slot.record), slot);
    }
  }

  static constexpr std::size_t kFirstSlots = 64;
  std::vector<Slot> slots_ = std::vector<Slot>(kFirstSlots);  // Never empty.
  std::size_t mask_ = kFirstSlots - 1;                        // slots_.size() - 1.
  std::size_t count_ = 0;
  Keys keys_;
};

}  // namespace tolvex

#endif  // TOLVEX_STATS_RECORD_INDEX_H_
