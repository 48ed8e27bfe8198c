#include "stats/tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/settings.h"

namespace tolvex {
namespace {

// The ends of the 32-bit range, where a comparison by subtraction would overflow.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Prints the point even when it is 0, and keeps signs, so 2:50/1.0 and 2:50/1.-1 stay distinct in
// the expected texts.
std::string AddressText(const LinkStat& s) {
  return std::to_string(s.zone) + ":" + std::to_string(s.net) + "/" + std::to_string(s.node) + "." +
         std::to_string(s.point);
}

// The names of a table in index order, joined by ",".
std::string Names(const AreaTable& table) {
  std::string names;
  // A flag rather than a test for an empty string: a first record with an empty name adds nothing
  // to the text, yet the comma after it is still due, as in ",AB" for the names "" and "AB".
  bool first = true;
  table.ForEach([&](const AreaStat& s) {
    names += (first ? "" : ",") + s.name;
    first = false;
  });
  return names;
}

// Records that a referring table points at, kept alive by the test.
class AreaPool {
 public:
  AreaStat& Make(std::string_view name) {
    records_.push_back(std::make_unique<AreaStat>(name));
    return *records_.back();
  }

 private:
  // Each record has its own allocation, so references from Make and those held by a table stay
  // valid when the vector grows. A pool is declared before the table that refers to it and is
  // therefore destroyed after it.
  std::vector<std::unique_ptr<AreaStat>> records_;
};

// Gives the counter that the mode sorts by, as a reference so that a test can set it. kMInOut
// depends on two counters and would end in the default branch, so pass only the three
// single-counter modes.
std::int64_t& SortValue(AreaStat& s, AreasSortMode mode) {
  switch (mode) {
    case AreasSortMode::kMInSize:
      return s.msgs_in;
    case AreasSortMode::kMOutSize:
      return s.msgs_out;
    default:
      return s.bytes_in;
  }
}

TEST(LinkTable, CompareGoesByZoneNetNodePointAsSignedNumbers) {
  struct Case {
    LinkAddress a;
    LinkAddress b;
    int expected;
  };
  // The results must be exactly -1, 0 or 1. kMin - kMax is -4294967295, which wraps to 1 in 32
  // bits, so a comparison by subtraction would give the wrong sign there.
  const Case cases[] = {
      {{1, 2, 3, 0}, {2, 1, 1, 0}, -1},         {{2, 50, 1, 0}, {2, 50, 1, 1}, -1},
      {{2, 50, 1, 1}, {2, 50, 1, 0}, 1},        {{2, 50, 1, 0}, {2, 50, 1, 0}, 0},
      {{2, 5020, 100, 0}, {2, 5020, 99, 9}, 1}, {{-1, 0, 0, 0}, {0, 0, 0, 0}, -1},
      {{0, 0, 0, -1}, {0, 0, 0, 0}, -1},        {{kMin, 0, 0, 0}, {kMax, 0, 0, 0}, -1},
      {{0, kMax, 0, 0}, {0, kMin, 0, 0}, 1},
  };
  const LinkTable table;
  for (const Case& c : cases) {
    const LinkStat a(c.a);
    const LinkStat b(c.b);
    EXPECT_EQ(table.Compare(a, b), c.expected) << AddressText(a) << " vs " << AddressText(b);
  }
}

TEST(LinkTable, InsertKeepsAscendingAddressOrderAndRefusesAnEqualAddress) {
  LinkTable table;
  const LinkAddress inserted[] = {{2, 50, 1, 1}, {2, 1, 1, 0},  {1, 2, 3, 0},
                                  {2, 50, 1, 0}, {-2, 5, 5, 5}, {2, 50, 1, -1}};
  for (const LinkAddress& a : inserted)
    ASSERT_NE(table.Make(a), nullptr);
  EXPECT_EQ(table.Make(LinkAddress{2, 50, 1, 0}), nullptr);

  std::string order;
  table.ForEach([&](const LinkStat& s) { order += AddressText(s) + " "; });
  EXPECT_EQ(order, "-2:5/5.5 1:2/3.0 2:1/1.0 2:50/1.-1 2:50/1.0 2:50/1.1 ");
}

TEST(AreaTable, NameModeComparesUnsignedBytesShorterFirst) {
  struct Case {
    std::string_view a;
    std::string_view b;
    int expected;
  };
  // The names with a NUL inside need an explicit length, since a view made from the bare literal
  // would end at the NUL. "a\0b" against "a\x01" is decided at the second byte, 0 against 1,
  // before the length counts.
  const Case cases[] = {
      {"Z", "a", -1},
      {"AB", "ABC", -1},
      {"ABC", "AB", 1},
      {"", "a", -1},
      {"", "", 0},
      {"su.general", "su.general", 0},
      {"SU.GENERAL", "su.general", -1},
      {"z", "\x80", -1},  // Bytes above 0x7F are large, not negative.
      {"\xF1", "\xA0", 1},
      {std::string_view("a\0b", 3), "a", 1},
      {std::string_view("a\0b", 3), "a\x01", -1},
  };
  AreasSortMode mode = AreasSortMode::kName;
  const AreaTable table(mode);
  for (const Case& c : cases) {
    const AreaStat a(c.a);
    const AreaStat b(c.b);
    EXPECT_EQ(table.Compare(a, b), c.expected) << "'" << c.a << "' vs '" << c.b << "'";
    // Swapping the arguments must flip the sign, and equal names must give 0 both ways.
    EXPECT_EQ(table.Compare(b, a), -c.expected) << "'" << c.b << "' vs '" << c.a << "'";
  }
  // Any value other than the four counter modes orders by name too.
  mode = static_cast<AreasSortMode>(9);
  EXPECT_EQ(table.Compare(AreaStat("Z"), AreaStat("a")), -1);
}

TEST(AreaTable, NameModeInsertOrdersByNameAndRefusesAnEqualName) {
  AreasSortMode mode = AreasSortMode::kName;
  AreaTable table(mode);
  for (std::string_view name : {"su.general", "ABC", "a", "", "SU.GENERAL", "AB", "Z"}) {
    ASSERT_NE(table.Make(name), nullptr) << name;
  }
  EXPECT_EQ(Names(table), ",AB,ABC,SU.GENERAL,Z,a,su.general");

  AreaStat again("AB");
  again.bytes_in = 5;
  EXPECT_FALSE(table.Insert(again));
  EXPECT_EQ(table.Make(""), nullptr);
  EXPECT_EQ(table.Count(), 7);
  EXPECT_EQ(table.At(1).bytes_in, 0);
}

// Records are made in blocks: across several blocks, and with records
// refused at a block's first place (which gives the block back), every
// record stays where it was made, holding what it was made with.
TEST(AreaTable, RecordsStayWhereTheyWereMadeAcrossBlocks) {
  AreasSortMode mode = AreasSortMode::kName;
  AreaTable table(mode);
  std::vector<AreaStat*> made;
  for (int i = 0; i < 3000; ++i) {
    AreaStat* record = table.MakeAtEnd("area." + std::to_string(10000 + i));
    record->bytes_in = i;
    made.push_back(record);
    // 8 + 16 + 32 + ... records fill the blocks: the next one opens a block.
    if (i == 7 || i == 23 || i == 55 || i == 2039) {
      ASSERT_EQ(table.Make("area.10000"), nullptr);
    }
  }
  ASSERT_EQ(table.Count(), 3000);
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(&table.At(i), made[static_cast<std::size_t>(i)]);
    ASSERT_EQ(made[static_cast<std::size_t>(i)]->name, "area." + std::to_string(10000 + i));
    ASSERT_EQ(made[static_cast<std::size_t>(i)]->bytes_in, i);
  }
}

TEST(AreaTable, SearchGivesTheHalvingIndexAndFoundFlag) {
  AreasSortMode mode = AreasSortMode::kName;
  AreaPool pool;
  AreaTable table(mode);
  EXPECT_FALSE(table.Search(AreaStat("x")).found);
  EXPECT_EQ(table.Search(AreaStat("x")).index, 0);
  for (std::string_view name : {"b", "d", "f", "h", "j"}) table.Insert(pool.Make(name));

  struct Case {
    std::string_view key;
    bool found;
    int index;
  };
  // A found key gives its own index, a missing one the index where it would be inserted. With b,
  // d, f, h, j at 0 to 4, "e" gives 2, the place of "f", and "k" gives 5, one past the last.
  const Case cases[] = {
      {"a", false, 0}, {"b", true, 0}, {"c", false, 1}, {"d", true, 1},
      {"e", false, 2}, {"f", true, 2}, {"g", false, 3}, {"h", true, 3},
      {"i", false, 4}, {"j", true, 4}, {"k", false, 5}, {"", false, 0},
  };
  for (const Case& c : cases) {
    const auto result = table.Search(AreaStat(c.key));
    EXPECT_EQ(result.found, c.found) << "key: " << c.key;
    EXPECT_EQ(result.index, c.index) << "key: " << c.key;
  }
}

// In the counter modes Compare is not an order, so the place a search gives
// depends on exactly which records the halving looks at.
TEST(AreaTable, SearchInSizeModeFollowsTheHalvingSteps) {
  AreasSortMode mode = AreasSortMode::kSize;
  struct Case {
    std::vector<std::int32_t> table_values;
    std::int32_t key_value;
    int index;
  };
  // A key that meets a 0 goes left whatever its own value. In {9, 1, 0, 0, 0, 0, 0} the key 5
  // meets index 3 (0) and goes left, index 1 (1) and goes left, then index 0 (9) and goes right,
  // ending at 1. In {0, 9, 0, 9, 0} the key 9 goes left from the middle 0, so it never looks at
  // the 9 at index 3.
  const Case cases[] = {
      {{5, 0, 7}, 0, 1},  // Looks at 0 (goes left), then 5 (goes right).
      {{7, 5, 0, 0}, 0, 2},
      {{7, 5, 0, 0}, 5, 1},  // Equal values: the key goes in front.
      {{7, 5, 3}, 4, 2},
      {{7, 5, 3}, 9, 0},
      {{7, 5, 3}, -1, 3},  // Negative values stand before 0 only.
      {{0, 0, 0}, 4, 0},
      {{0, 9, 0, 9, 0}, 9, 0},
      {{9, 1, 0, 0, 0, 0, 0}, 5, 1},
  };
  for (const Case& c : cases) {
    AreaPool pool;
    AreaTable table(mode);
    // A record with all counters 0 always goes to the front, so inserting
    // from the last to the first and then setting the values gives exactly
    // this layout.
    for (std::size_t i = 0; i < c.table_values.size(); ++i)
      ASSERT_TRUE(table.Insert(pool.Make("")));
    std::string label = "values";
    for (int i = 0; i < table.Count(); ++i) {
      // The values go into records already placed and the table does not sort again, so an
      // unsorted layout such as 5, 0, 7 stays as listed.
      table.At(i).bytes_in = c.table_values[static_cast<std::size_t>(i)];
      label += " " + std::to_string(table.At(i).bytes_in);
    }
    AreaStat key("key");
    key.bytes_in = c.key_value;
    const auto result = table.Search(key);
    // Not found even when a value is equal, such as key 5 in {7, 5, 0, 0}: in this mode the index
    // is only a place for insertion.
    EXPECT_FALSE(result.found) << label;
    EXPECT_EQ(result.index, c.index) << label << ", key " << c.key_value;
  }
}

TEST(AreaTable, CounterModesKeepEveryRecordLargestFirstZeroLastLaterEqualFirst) {
  for (AreasSortMode mode :
       {AreasSortMode::kSize, AreasSortMode::kMInSize, AreasSortMode::kMOutSize}) {
    const int mode_number = static_cast<int>(mode);
    // Building the sorted copy: A, B, C, D with 5, 0, 7, 5 give C, D, A, B.
    AreaPool pool;
    AreaTable sorted(mode);
    const std::pair<std::string_view, std::int32_t> records[] = {
        {"A", 5}, {"B", 0}, {"C", 7}, {"D", 5}};
    for (const auto& [name, value] : records) {
      AreaStat& s = pool.Make(name);
      // The counter is set before Insert, which places the record by its value at that moment. The
      // table grows as A, then A,B, then C,A,B, and last D ties with A at 5 and goes in front of
      // it.
      SortValue(s, mode) = value;
      ASSERT_TRUE(sorted.Insert(s)) << "mode " << mode_number << ", " << name;
    }
    EXPECT_EQ(Names(sorted), "C,D,A,B") << "mode " << mode_number;

    // A new record (all counters 0) among A, B, C with 5, 0, 7 lands after A.
    AreaPool grown_pool;
    AreaTable grown(mode);
    // Inserted in reverse because each zero record goes to the front; the counters are set only
    // afterwards.
    for (std::string_view name : {"C", "B", "A"}) grown.Insert(grown_pool.Make(name));
    SortValue(grown.At(0), mode) = 5;
    SortValue(grown.At(1), mode) = 0;
    SortValue(grown.At(2), mode) = 7;
    ASSERT_EQ(Names(grown), "A,B,C") << "mode " << mode_number;
    // The new 0 meets B (0) and goes left, then A (5) and goes right, so it is never compared with
    // C.
    ASSERT_TRUE(grown.Insert(grown_pool.Make("new")));
    EXPECT_EQ(Names(grown), "A,new,B,C") << "mode " << mode_number;

    // Negative values go before the zeros but behind every positive value;
    // an equal record, even with an equal name, is never refused.
    AreaPool mixed_pool;
    AreaTable mixed(mode);
    // Sums past 32 bits order by their whole value.
    const std::pair<std::string_view, std::int64_t> mixed_records[] = {
        {"z", 0},
        {"n", -4},
        {"p", 1},
        {"big", kMax},
        {"low", kMin},
        {"p", 1},
        {"m", -1},
        {"huge", std::int64_t{1} << 32},
        {"lowest", -(std::int64_t{1} << 40)}};
    for (const auto& [name, value] : mixed_records) {
      AreaStat& s = mixed_pool.Make(name);
      SortValue(s, mode) = value;
      ASSERT_TRUE(mixed.Insert(s));
    }
    // huge is 2^32 and lowest is -2^40; cut to 32 bits both would be 0 and would stand among the
    // zeros with z.
    EXPECT_EQ(Names(mixed), "huge,big,p,p,m,n,low,lowest,z") << "mode " << mode_number;
  }
}

TEST(AreaTable, MInOutComparesExactQuotients) {
  constexpr std::int64_t kBig = std::int64_t{1} << 62;
  // The quotient is msgs_out / msgs_in, so the denominator comes first here: {"a", 3, 1} is 1/3.
  struct Record {
    std::string_view name;
    std::int64_t msgs_in;
    std::int64_t msgs_out;
  };
  struct Case {
    std::vector<Record> inserted;
    std::string_view order;
  };
  // The closest pairs differ by 1 in their cross products. With K = 2^62, hi is (K-1)/K and lo is
  // (K-2)/(K-1), so (K-1)*(K-1) = K*K - 2K + 1 stands against K*(K-2) = K*K - 2K. Such pairs are
  // inserted both ways round, so that the result cannot come from the order of arrival.
  const Case cases[] = {
      // 1/3 and 2/6 are equal: the later one stands first.
      {{{"a", 3, 1}, {"b", 6, 2}}, "b,a"},
      {{{"a", 6, 2}, {"b", 3, 1}}, "b,a"},
      // Negative numerators and denominators: 1, 1/4, -1/3, -1/2.
      {{{"m", 2, -1}, {"t", -3, 1}, {"one", -2, -2}, {"q", 4, 1}}, "one,q,t,m"},
      {{{"one", -2, -2}, {"q", 4, 1}, {"m", 2, -1}, {"t", -3, 1}}, "one,q,t,m"},
      // A quotient of 0 and a record without messages in go behind all
      // others, negative quotients included.
      {{{"zero", 5, 0}, {"none", 0, 3}, {"neg", 1, -7}, {"pos", 2, 1}}, "pos,neg,none,zero"},
      {{{"none", 0, 0}, {"neg", 1, -7}}, "neg,none"},
      // Too close for a floating-point quotient to tell apart.
      {{{"lo", 2147483646, 2147483645}, {"hi", kMax, 2147483646}}, "hi,lo"},
      {{{"hi", kMax, 2147483646}, {"lo", 2147483646, 2147483645}}, "hi,lo"},
      {{{"a", kMin, kMin}, {"b", kMax, kMax}}, "b,a"},
      {{{"a", kMin, 1}, {"b", 1, kMin}}, "a,b"},
      // 64-bit sums: the cross products need more than 64 bits.
      {{{"lo", kBig - 1, kBig - 2}, {"hi", kBig, kBig - 1}}, "hi,lo"},
      {{{"hi", kBig, kBig - 1}, {"lo", kBig - 1, kBig - 2}}, "hi,lo"},
  };
  AreasSortMode mode = AreasSortMode::kMInOut;
  for (const Case& c : cases) {
    AreaPool pool;
    AreaTable table(mode);
    std::string label;
    for (const Record& r : c.inserted) {
      AreaStat& s = pool.Make(r.name);
      s.msgs_in = r.msgs_in;
      s.msgs_out = r.msgs_out;
      // Written as out/in, so a failure shows the fractions that were compared.
      label += std::string(r.name) + "=" + std::to_string(r.msgs_out) + "/" +
               std::to_string(r.msgs_in) + " ";
      ASSERT_TRUE(table.Insert(s)) << label;
    }
    EXPECT_EQ(Names(table), c.order) << label;
  }
}

// Resorting at once gives what inserting one record at a time gives, ties,
// zeros, negative values and equal quotients among them.
TEST(AreaTable, ResortedAreasEqualInsertingOneByOne) {
  std::mt19937 random(20000307);
  const std::int64_t values[] = {0, 0, 1, 2, 2, 3, 7, -1, -5, kMax, std::int64_t{1} << 40};
  const auto pick = [&] { return values[random() % std::size(values)]; };
  for (int round = 0; round < 40; ++round) {
    AreasSortMode by_name = AreasSortMode::kName;
    AreaTable table(by_name);
    const int count = 1 + static_cast<int>(random() % 200);
    for (int i = 0; i < count; ++i) {
      AreaStat* s = table.Make("a" + std::to_string(random()));
      if (s == nullptr) continue;
      s->bytes_in = pick();
      s->msgs_in = pick();
      s->msgs_out = pick();
    }
    for (AreasSortMode mode : {AreasSortMode::kSize, AreasSortMode::kMInSize,
                               AreasSortMode::kMOutSize, AreasSortMode::kMInOut}) {
      AreaTable inserted(mode);
      table.ForEach([&](AreaStat& s) { inserted.Insert(s); });
      std::vector<AreaStat*> want;
      inserted.ForEach([&](AreaStat& s) { want.push_back(&s); });
      EXPECT_EQ(ResortedAreas(table, mode), want)
          << "round " << round << ", mode " << static_cast<int>(mode);
    }
  }
}

TEST(AreaTable, FirstRecordGoesToIndexZeroInEveryMode) {
  for (int m = 0; m <= 5; ++m) {
    AreasSortMode mode = static_cast<AreasSortMode>(m);
    for (std::int32_t value : {0, 7, -7}) {
      AreaStat record("x");
      // All three counters get the value, so a counter mode sees it whichever of them it reads.
      record.bytes_in = record.msgs_in = record.msgs_out = value;
      AreaTable table(mode);
      const auto at = table.Search(record);
      EXPECT_FALSE(at.found);
      EXPECT_EQ(at.index, 0) << "mode " << m << ", value " << value;
      ASSERT_TRUE(table.Insert(record));
      // The addresses match because Insert refers to the caller's record instead of copying it.
      // The record is declared before the table and so outlives it.
      EXPECT_EQ(&table.At(0), &record);
    }
  }
}

TEST(AreaTable, ReadsTheSortModeAtEveryComparison) {
  AreasSortMode mode = AreasSortMode::kName;
  AreaPool pool;
  AreaTable table(mode);
  AreaStat& a = pool.Make("a");
  AreaStat& b = pool.Make("b");
  a.bytes_in = 1;
  b.bytes_in = 9;
  table.Insert(a);
  // a was placed by name. From here on size counts, so b with 9 goes in front of a with 1; by name
  // it would go behind.
  mode = AreasSortMode::kSize;
  table.Insert(b);
  EXPECT_EQ(Names(table), "b,a");
  EXPECT_EQ(table.Compare(a, b), 1);
  mode = AreasSortMode::kName;
  EXPECT_EQ(table.Compare(a, b), -1);
}

TEST(SortedTable, ForEachAndFirstMatchGoInIndexOrder) {
  AreasSortMode mode = AreasSortMode::kName;
  AreaTable table(mode);
  for (std::string_view name : {"c", "a", "b"}) {
    AreaStat* s = table.Make(name);
    s->bad = name == "a" ? 0 : 1;
  }
  EXPECT_EQ(Names(table), "a,b,c");
  const AreaStat* first_bad = table.FirstMatch([](const AreaStat& s) { return s.bad != 0; });
  ASSERT_NE(first_bad, nullptr);
  EXPECT_EQ(first_bad->name, "b");
  EXPECT_EQ(table.FirstMatch([](const AreaStat& s) { return s.bad > 1; }), nullptr);
}

}  // namespace
}  // namespace tolvex
