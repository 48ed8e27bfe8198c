#include "stats/name_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stats/keyed_hash.h"
#include "stats/record_index.h"
#include "stats/statistics.h"

namespace tolvex {
namespace {

// The area index as the statistics keep it.
using AreaIndex = RecordIndex<AreaStat, AreaKeys>;

std::uint64_t HashOf(const AreaIndex& index, std::string_view name) {
  return index.keys().hasher.Hash(NameHead::Of(name));
}

// The scan hashes names in place in the log's buffer, from their heads
// loaded with the bytes after them masked off, the index its own copies:
// both ways must give the same hash for every length, under every key.
TEST(NameIndex, HashInPlaceEqualsHashOfACopy) {
  std::mt19937 rng(20000307);
  const AreaIndex drawn;
  const NameHasher hashers[] = {drawn.keys().hasher, AreaIndex().keys().hasher,
                                NameHasher(HashKey{{0, 0, 0, 0}}),
                                NameHasher(HashKey{{~0ull, ~0ull, ~0ull, ~0ull}})};
  for (std::size_t k = 0; k < std::size(hashers); ++k) {
    const NameHasher& hasher = hashers[k];
    for (std::size_t length = 0; length <= 40; ++length) {
      for (int trial = 0; trial < 50; ++trial) {
        std::string bytes;
        for (std::size_t i = 0; i < length + 16; ++i) bytes += static_cast<char>(rng());
        const std::string_view in_place = std::string_view(bytes).substr(0, length);
        const std::string copy(in_place);
        ASSERT_EQ(hasher.Hash(NameHead::OfPadded(in_place)), hasher.Hash(copy))
            << "key " << k << ", length " << length;
      }
    }
  }
}

// Every index (and so every run) hashes under a key of its own; within one,
// equal names hash equally wherever their bytes lie.
TEST(NameIndex, EachIndexDrawsAKeyOfItsOwn) {
  const AreaIndex first;
  const AreaIndex second;
  for (const std::string_view name : {"", "A", "RU.OS2", "SU.GENERAL", "0123456789ABCDEF",
                                      "Z2.POINTS.DISCUSSION.OF.VERY.LONG.AREA.NAMES"}) {
    EXPECT_NE(HashOf(first, name), HashOf(second, name)) << "'" << name << "'";
    EXPECT_EQ(HashOf(first, name), first.keys().hasher.Hash(std::string(name)))
        << "'" << name << "'";
  }
}

TEST(NameIndex, FindsWhatWasAddedAcrossGrowth) {
  std::vector<AreaStat> records;
  for (std::size_t i = 0; i < 1000; ++i) records.emplace_back("AREA." + std::to_string(i * 7919));
  AreaIndex index;
  for (AreaStat& record : records) index.Add(HashOf(index, record.name), &record);
  for (const AreaStat& record : records) {
    EXPECT_EQ(index.Find(record.head(), HashOf(index, record.name)), &record);
  }
  EXPECT_EQ(index.Find(NameHead::Of("AREA."), HashOf(index, "AREA.")), nullptr);
}

TEST(NameIndex, NamesDifferingInOneByteAreApart) {
  // Every length around the word steps, the odd byte at every place; the
  // index is asked with one hash for all, so only the names tell them apart.
  for (std::size_t length = 1; length <= 26; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      AreaStat stored(std::string(length, 'a'));
      std::string asked = stored.name;
      asked[at] = 'b';
      AreaIndex index;
      index.Add(42, &stored);
      EXPECT_EQ(index.Find(NameHead::Of(asked), 42), nullptr)
          << "length " << length << ", at " << at;
      EXPECT_EQ(index.Find(NameHead::Of(stored.name), 42), &stored) << "length " << length;
    }
  }
}

// The unkeyed hash the index once used, kept to craft names against it.
std::uint64_t FixedHash(std::string_view name) {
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
  std::memcpy(&tail, p, n);
  h = (h ^ tail) * 0x94D049BB133111EBull;
  return h ^ (h >> 29);
}

// Names of 16 bytes that all share one FixedHash, as whoever writes area
// names could make them: the first word free, the second the state after
// the first xor a fixed target, so that every name reaches the same state.
// Bytes that would end the name or its line in a log are avoided.
std::vector<std::string> NamesSharingOneFixedHash(std::size_t count) {
  const auto usable = [](std::uint64_t word) {
    for (int i = 0; i < 8; ++i) {
      const auto byte = static_cast<unsigned char>(word >> (8 * i));
      if (byte == ' ' || byte == ',' || byte == '/' || byte == '\r' || byte == '\n' ||
          byte == 0x1A) {
        return false;
      }
    }
    return true;
  };
  constexpr std::uint64_t kTarget = 0x5A17ED5A17ED5A17ull;
  std::mt19937_64 rng(19981231);
  std::set<std::string> seen;
  std::vector<std::string> names;
  while (names.size() < count) {
    const std::uint64_t first = rng();
    std::uint64_t state = ((0x9E3779B97F4A7C15ull ^ 16) ^ first) * 0xBF58476D1CE4E5B9ull;
    state ^= state >> 31;
    const std::uint64_t second = state ^ kTarget;
    if (!usable(first) || !usable(second)) continue;
    std::string name(16, '\0');
    std::memcpy(name.data(), &first, 8);
    std::memcpy(name.data() + 8, &second, 8);
    if (seen.insert(name).second) names.push_back(name);
  }
  return names;
}

// The area index's keys, counting how often the index compares a stored
// name with the name asked for.
std::size_t compared = 0;
struct CountingKeys : AreaKeys {
  static bool Matches(const AreaStat& area, const NameHead& head) {
    ++compared;
    return AreaKeys::Matches(area, head);
  }
};

// Under the fixed hash these names all took one slot and one tag: each
// look-up compared its name with every one added before it, some four
// million comparisons for 2,000 names (the scan's time grew with the square
// of their number). Under the key they spread like any names.
TEST(NameIndex, NamesCraftedAgainstAFixedHashSpreadUnderTheKey) {
  const std::vector<std::string> names = NamesSharingOneFixedHash(2000);
  for (const std::string& name : names) ASSERT_EQ(FixedHash(name), FixedHash(names[0]));

  std::vector<AreaStat> records;
  records.reserve(names.size());
  RecordIndex<AreaStat, CountingKeys> index;
  const auto hash_of = [&](std::string_view name) {
    return index.keys().hasher.Hash(NameHead::Of(name));
  };
  compared = 0;
  // As the statistics add areas: a look-up, and the name added when new.
  for (const std::string& name : names) {
    const std::uint64_t hash = hash_of(name);
    ASSERT_EQ(index.Find(NameHead::Of(name), hash), nullptr);
    records.emplace_back(name);
    index.Add(hash, &records.back());
  }
  for (const AreaStat& record : records) {
    ASSERT_EQ(index.Find(record.head(), hash_of(record.name)), &record);
  }
  const std::size_t compares = compared;
  // One comparison per found name; a miss, or a name passed on the way,
  // compares only where a 32-bit tag happens to agree.
  EXPECT_LE(compares, 2 * names.size());

  // Nor do they crowd into a few slots, whatever their tags: no two share a
  // hash, and no home slot of the index's 4,096 is taken by many.
  std::set<std::uint64_t> hashes;
  std::map<std::uint64_t, int> per_slot;
  int most = 0;
  for (const std::string& name : names) {
    const std::uint64_t hash = hash_of(name);
    hashes.insert(hash);
    most = std::max(most, ++per_slot[hash & 4095]);
  }
  EXPECT_EQ(hashes.size(), names.size());
  EXPECT_LE(most, 12);
}

}  // namespace
}  // namespace tolvex
