#include "stats/statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tolvex {
namespace {

TEST(Statistics, FindOrAddLinkGivesOneRecordPerAddress) {
  Statistics engine(AreasSortMode::kName);
  // 2:50/1 and 2:50/1.0 both reach the store as point 0.
  LinkStat& node = engine.FindOrAddLink({2, 50, 1, 0});
  node.bytes_in = 10;
  EXPECT_EQ(&engine.FindOrAddLink({2, 50, 1, 0}), &node);
  LinkStat& point = engine.FindOrAddLink({2, 50, 1, 1});
  EXPECT_NE(&point, &node);
  EXPECT_EQ(point.bytes_in, 0);
  EXPECT_EQ(point.point, 1);
  EXPECT_EQ(engine.links().Count(), 2);
  EXPECT_EQ(engine.FindOrAddLink({2, 50, 1, 0}).bytes_in, 10);
}

TEST(Statistics, FindOrAddAreaMatchesNamesExactly) {
  Statistics engine(AreasSortMode::kName);
  AreaStat& upper = engine.FindOrAddArea("SU.GENERAL");
  AreaStat& lower = engine.FindOrAddArea("su.general");
  AreaStat& blank = engine.FindOrAddArea("su.general ");
  AreaStat& empty = engine.FindOrAddArea("");
  EXPECT_NE(&upper, &lower);
  EXPECT_NE(&lower, &blank);
  EXPECT_EQ(&engine.FindOrAddArea("su.general"), &lower);
  EXPECT_EQ(&engine.FindOrAddArea(""), &empty);
  // A name is kept as the store's own copy, not a view into the caller's line.
  std::string line = "ru.os2";
  AreaStat& os2 = engine.FindOrAddArea(line);
  line = "xx.xxx";
  EXPECT_EQ(os2.name, "ru.os2");
  EXPECT_EQ(&engine.FindOrAddArea("ru.os2"), &os2);
  ASSERT_EQ(engine.areas().Count(), 5);
  EXPECT_EQ(engine.areas().At(0).name, "");
  EXPECT_EQ(engine.areas().At(1).name, "SU.GENERAL");
}

// The scan hands in names that lie in its buffer, with whatever bytes after
// them; the table compares their first 16 bytes as two words. Names of
// every length around those words, differing in one byte at every place,
// each with other bytes after it, find their own record and no other.
TEST(Statistics, AreaLinesFindTheirRecordWhateverFollowsTheName) {
  for (std::size_t length = 0; length <= 40; ++length) {
    Statistics engine(AreasSortMode::kName);
    const std::string base(length, 'a');
    // The record the line went to, as the scan's buffer finds it.
    const auto add = [&](const std::string& name, char after) {
      const std::string buffer = name + std::string(16, after);
      engine.AddAreaLine(std::string_view(buffer).substr(0, name.size()), {1, 0, 0, 0, 0}, 0);
      return engine.FindArea(std::string_view(buffer).substr(0, name.size()));
    };
    const AreaStat* first = add(base, 'a');
    ASSERT_NE(first, nullptr) << "length " << length;
    EXPECT_EQ(add(base, 'b'), first) << "length " << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string other = base;
      other[at] = 'b';
      const AreaStat* record = add(other, 'a');
      ASSERT_NE(record, nullptr) << "length " << length << ", at " << at;
      EXPECT_NE(record, first) << "length " << length << ", at " << at;
      EXPECT_EQ(record->name, other);
      EXPECT_EQ(&engine.FindOrAddArea(other), record) << "length " << length << ", at " << at;
    }
    EXPECT_EQ(&engine.FindOrAddArea(base), first) << "length " << length;
    EXPECT_EQ(first->msgs_in, 2) << "length " << length;
    EXPECT_EQ(engine.areas().Count(), static_cast<int>(length) + 1) << "length " << length;
  }
}

// Beyond the head the rest of a name is compared byte by byte, where two
// names share a hash's tag.
TEST(Statistics, AreaKeysMatchWholeNames) {
  for (std::size_t length = 0; length <= 40; ++length) {
    const AreaStat record(std::string(length, 'a'));
    const std::string buffer = record.name + std::string(16, 'x');
    const NameHead same = NameHead::OfPadded(std::string_view(buffer).substr(0, length));
    EXPECT_TRUE(AreaKeys::Matches(record, same)) << "length " << length;
    EXPECT_FALSE(AreaKeys::Matches(record, NameHead::Of(record.name + "a"))) << "length " << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string other = record.name;
      other[at] = 'b';
      EXPECT_FALSE(AreaKeys::Matches(record, NameHead::Of(other)))
          << "length " << length << ", at " << at;
    }
  }
}

// Each run hashes area names under a key of its own, so that nobody can
// pick names that fall together.
TEST(Statistics, EachDrawsAHashKeyOfItsOwn) {
  Statistics first(AreasSortMode::kName);
  Statistics second(AreasSortMode::kName);
  EXPECT_NE(first.area_hasher().Hash("RU.OS2"), second.area_hasher().Hash("RU.OS2"));
}

// A plain model of the area store: a vector in table order, a linear find,
// and the search by halving and comparison rules written out afresh.
struct ModelArea {
  std::string name;
  std::int32_t bytes_in = 0;
  std::int32_t msgs_in = 0;
  std::int32_t msgs_out = 0;
};

// Sign of p/q - r/s for q, s not 0, with both fractions brought to a
// positive denominator first.
int CompareFractions(std::int64_t p, std::int64_t q, std::int64_t r, std::int64_t s) {
  if (q < 0) p = -p, q = -q;
  if (s < 0) r = -r, s = -s;
  const std::int64_t left = p * s;
  const std::int64_t right = r * q;
  return left < right ? -1 : left > right ? 1 : 0;
}

int ModelCompare(const ModelArea& a, const ModelArea& b, AreasSortMode mode) {
  const auto counter_rule = [](bool a_zero, bool b_zero, bool a_greater) {
    if (a_zero) return 1;
    if (b_zero) return -1;
    return a_greater ? -1 : 1;
  };
  switch (mode) {
    case AreasSortMode::kSize:
      return counter_rule(a.bytes_in == 0, b.bytes_in == 0, a.bytes_in > b.bytes_in);
    case AreasSortMode::kMInSize:
      return counter_rule(a.msgs_in == 0, b.msgs_in == 0, a.msgs_in > b.msgs_in);
    case AreasSortMode::kMOutSize:
      return counter_rule(a.msgs_out == 0, b.msgs_out == 0, a.msgs_out > b.msgs_out);
    case AreasSortMode::kMInOut: {
      // No messages in: no quotient, treated like a quotient of 0.
      const bool a_zero = a.msgs_in == 0 || a.msgs_out == 0;
      const bool b_zero = b.msgs_in == 0 || b.msgs_out == 0;
      return counter_rule(
          a_zero, b_zero,
          !a_zero && !b_zero && CompareFractions(a.msgs_out, a.msgs_in, b.msgs_out, b.msgs_in) > 0);
    }
    default: {
      for (std::size_t i = 0; i < a.name.size() && i < b.name.size(); ++i) {
        const auto x = static_cast<unsigned char>(a.name[i]);
        const auto y = static_cast<unsigned char>(b.name[i]);
        if (x != y) return x < y ? -1 : 1;
      }
      if (a.name.size() == b.name.size()) return 0;
      return a.name.size() < b.name.size() ? -1 : 1;
    }
  }
}

class ModelAreas {
 public:
  explicit ModelAreas(AreasSortMode mode) : mode_(mode) {}

  ModelArea& FindOrAdd(const std::string& name) {
    for (ModelArea* a : order_) {
      if (a->name == name) return *a;
    }
    records_.push_back(std::make_unique<ModelArea>());
    ModelArea* record = records_.back().get();
    record->name = name;
    // L = 0, H = count - 1; I = (L + H) div 2; go right while the record at I
    // compares below the key.
    int low = 0;
    int high = static_cast<int>(order_.size()) - 1;
    while (low <= high) {
      const int i = (low + high) / 2;
      const int c = ModelCompare(*order_[static_cast<std::size_t>(i)], *record, mode_);
      if (c < 0) {
        low = i + 1;
      } else {
        high = i - 1;
        if (c == 0) low = i;
      }
    }
    order_.insert(order_.begin() + low, record);
    return *record;
  }

  const std::vector<ModelArea*>& order() const { return order_; }

 private:
  AreasSortMode mode_;
  std::vector<std::unique_ptr<ModelArea>> records_;
  std::vector<ModelArea*> order_;
};

std::string Describe(const AreaStat& s) {
  return "'" + s.name + "' " + std::to_string(s.bytes_in) + "/" + std::to_string(s.msgs_in) + "/" +
         std::to_string(s.msgs_out);
}

std::string Describe(const ModelArea& s) {
  return "'" + s.name + "' " + std::to_string(s.bytes_in) + "/" + std::to_string(s.msgs_in) + "/" +
         std::to_string(s.msgs_out);
}

TEST(Statistics, AreaTableOrderMatchesALinearFindAndInsertModel) {
  std::mt19937 random(7032000);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  // Few distinct values, so that equal values and zeros are common.
  const std::int32_t values[] = {0, 0, 0,  1,  1,  2,          3,
                                 5, 6, -1, -2, -3, 2147483647, -2147483647 - 1};
  const auto value = [&] { return values[pick(static_cast<int>(std::size(values)))]; };

  for (int trial = 0; trial < 300; ++trial) {
    Settings settings;
    settings.areas_sort = static_cast<AreasSortMode>(pick(6));  // 5: any other value.
    Statistics engine(settings.areas_sort);
    ModelAreas model(settings.areas_sort);
    std::map<std::string, AreaStat*> given;
    const int steps = 1 + pick(60);
    for (int step = 0; step < steps; ++step) {
      std::string name;
      for (int length = pick(4); length > 0; --length) name += "aAb\x80"[pick(4)];
      AreaStat& record = engine.FindOrAddArea(name);
      ModelArea& expected = model.FindOrAdd(name);
      auto [it, is_new] = given.emplace(name, &record);
      ASSERT_EQ(it->second, &record)
          << "trial " << trial << ": '" << name << "' gave another record";
      if (is_new) {
        ASSERT_EQ(Describe(record), Describe(AreaStat(name)));
      }
      ASSERT_EQ(record.name, name);
      // Counters change between insertions, as the scan changes them.
      if (pick(3) != 0) {
        record.bytes_in = expected.bytes_in = value();
        record.msgs_in = expected.msgs_in = value();
        record.msgs_out = expected.msgs_out = value();
      }
    }
    ASSERT_EQ(engine.areas().Count(), static_cast<int>(model.order().size())) << "trial " << trial;
    for (int i = 0; i < engine.areas().Count(); ++i) {
      ASSERT_EQ(Describe(engine.areas().At(i)),
                Describe(*model.order()[static_cast<std::size_t>(i)]))
          << "trial " << trial << ", mode " << static_cast<int>(settings.areas_sort) << ", index "
          << i;
    }
  }
}

TEST(Statistics, LinkTableOrderMatchesSortedDistinctAddresses) {
  std::mt19937 random(1998);
  // Mostly a few addresses met again and again; in the last trials
  // thousands, which grow the index several times.
  std::int32_t highest_part = 2;
  const auto part = [&] {
    return std::uniform_int_distribution<std::int32_t>(-1, highest_part)(random);
  };
  for (int trial = 0; trial < 100; ++trial) {
    Statistics engine(AreasSortMode::kName);
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>, LinkStat*> given;
    const int steps = trial < 95 ? 80 : 6000;
    highest_part = trial < 95 ? 2 : 12;
    for (int step = 0; step < steps; ++step) {
      const LinkAddress address{part(), part(), part(), part()};
      LinkStat& record = engine.FindOrAddLink(address);
      ASSERT_EQ(record.address(), address);
      auto [it, is_new] = given.emplace(
          std::tuple(address.zone, address.net, address.node, address.point), &record);
      ASSERT_EQ(it->second, &record) << "trial " << trial << ", step " << step;
      if (is_new) {
        ASSERT_EQ(record.bytes_in + record.bytes_out, 0);
      }
      record.bytes_in += step;
    }
    // std::map walks its keys in ascending order: the order of the table.
    ASSERT_EQ(engine.links().Count(), static_cast<int>(given.size()));
    int i = 0;
    for (const auto& [key, record] : given) {
      EXPECT_EQ(&engine.links().At(i), record) << "trial " << trial << ", index " << i;
      ++i;
    }
  }
}

// Statistics of one text after another, two texts in each of two that take
// turns, added up into the log's as a parted scan's are: the areas come out
// in the order and with the counts of statistics that took every line
// themselves, in every sort mode. Values of either sign and at the ends of
// their range make counters that return to 0, or pass 2^31 between two new
// areas; areas come new early and late in a text, or not at all, and new to
// one of the two but not to the log's.
TEST(Statistics, AddTablesOfGivesWhatOneStatisticsGives) {
  std::mt19937 random(20270104);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const std::int32_t values[] = {0, 0, 0, 1, 1, 2, 3, -1, -2, 2147483647, -2147483647 - 1};
  const auto value = [&] { return values[pick(static_cast<int>(std::size(values)))]; };
  for (int trial = 0; trial < 400; ++trial) {
    const auto mode = static_cast<AreasSortMode>(trial % 5);
    Statistics whole(mode);
    Statistics parts(mode);
    Statistics slot_stats[2] = {Statistics(mode, Statistics::Order::kArrival),
                                Statistics(mode, Statistics::Order::kArrival)};
    Statistics::RecordMap maps[2];
    // Told or not which areas `parts` holds already.
    struct Lookout final : Statistics::AreaLookout {
      explicit Lookout(const Statistics& stats) : log(stats) {}
      bool MayBeNew(std::string_view name) const override { return !log.HoldsArea(name); }
      const Statistics& log;
    } lookout(parts);
    for (Statistics& slot : slot_stats) {
      if (mode != AreasSortMode::kName) slot.KeepAreaLineSums(trial / 5 % 2 ? &lookout : nullptr);
    }
    // Few names at first, more later: later texts bring new areas too. The
    // counts of a text are added up after the next text went into the same
    // statistics, as a thread scans on while its last part waits.
    const int texts = 1 + pick(6);
    Statistics::TextCounts taken[2];
    const auto add_up = [&](int text) { parts.AddTablesOf(taken[text % 2], maps[text % 4 / 2]); };
    for (int text = 0; text < texts; ++text) {
      Statistics& slot = slot_stats[text % 4 / 2];
      const int names = 2 + text * pick(4);
      for (int line = pick(40); line > 0; --line) {
        // The name lies in a buffer with bytes after it, as in the scan's.
        const std::string buffer = "area." + std::to_string(pick(names)) + std::string(16, ',');
        const std::string_view name(buffer.data(), buffer.find(','));
        const AreaCounts counts{value(), value(), value(), value(), value()};
        whole.AddAreaLine(name, counts, 1);
        slot.AddAreaLine(name, counts, 1);
      }
      slot.TakeCounts(taken[text % 2]);
      if (text > 0) add_up(text - 1);
    }
    add_up(texts - 1);
    const auto describe = [](const AreaStat& area) {
      return area.name + " " + std::to_string(area.msgs_in) + "/" + std::to_string(area.msgs_out) +
             " " + std::to_string(area.dupes) + " " + std::to_string(area.bad) + " " +
             std::to_string(area.bytes_in);
    };
    ASSERT_EQ(parts.areas().Count(), whole.areas().Count()) << "trial " << trial;
    for (int i = 0; i < whole.areas().Count(); ++i) {
      ASSERT_EQ(describe(parts.areas().At(i)), describe(whole.areas().At(i)))
          << "trial " << trial << ", mode " << static_cast<int>(mode) << ", index " << i;
    }
  }
}

}  // namespace
}  // namespace tolvex
