#include "stats/name_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex {
namespace {

struct Named {
  std::string name;
};

// The scan hashes names in place in the log's buffer, the index its own
// copies: both ways must give the same hash for every length.
TEST(NameIndex, HashInPlaceEqualsHashOfACopy) {
  std::mt19937 rng(20000307);
  for (std::size_t length = 0; length <= 40; ++length) {
    for (int trial = 0; trial < 50; ++trial) {
      std::string bytes;
      for (std::size_t i = 0; i < length + 8; ++i) bytes += static_cast<char>(rng());
      const std::string_view in_place = std::string_view(bytes).substr(0, length);
      const std::string copy(in_place);
      ASSERT_EQ(NameIndex<Named>::HashPadded(in_place), NameIndex<Named>::Hash(copy))
          << "length " << length;
    }
  }
}

TEST(NameIndex, FindsWhatWasAddedAcrossGrowth) {
  std::vector<Named> records(1000);
  NameIndex<Named> index;
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].name = "AREA." + std::to_string(i * 7919);
    index.Add(NameIndex<Named>::Hash(records[i].name), &records[i]);
  }
  for (const Named& record : records) {
    EXPECT_EQ(index.Find(record.name, NameIndex<Named>::Hash(record.name)), &record);
  }
  EXPECT_EQ(index.Find("AREA.", NameIndex<Named>::Hash("AREA.")), nullptr);
}

TEST(NameIndex, NamesDifferingInOneByteAreApart) {
  // Every length around the word steps, the odd byte at every place; the
  // index is asked with one hash for all, so only the names tell them apart.
  for (std::size_t length = 1; length <= 26; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      Named stored{std::string(length, 'a')};
      std::string asked = stored.name;
      asked[at] = 'b';
      NameIndex<Named> index;
      index.Add(42, &stored);
      EXPECT_EQ(index.Find(asked, 42), nullptr) << "length " << length << ", at " << at;
      EXPECT_EQ(index.Find(stored.name, 42), &stored) << "length " << length;
    }
  }
}

}  // namespace
}  // namespace tolvex
