#include "stats/statistics.h"

#include <memory>

#include "filters/masks.h"

namespace tolvex {
namespace {

// Of messages in (0), messages out (1) and bytes in (2), those the areas'
// order reads in `mode`, put in `counters`; gives how many.
int OrderCounters(AreasSortMode mode, std::uint32_t (&counters)[2]) {
  switch (mode) {
    case AreasSortMode::kSize:
      counters[0] = 2;
      return 1;
    case AreasSortMode::kMInSize:
      counters[0] = 0;
      return 1;
    case AreasSortMode::kMOutSize:
      counters[0] = 1;
      return 1;
    case AreasSortMode::kMInOut:
      counters[0] = 0;
      counters[1] = 1;
      return 2;
    case AreasSortMode::kName:
    default:
      return 0;
  }
}

// The counters OrderCounters numbers, in a record (and in the same order
// in TextCounts::AreaSums).
constexpr std::int64_t AreaStat::*kRecordCounters[3] = {&AreaStat::msgs_in, &AreaStat::msgs_out,
                                                        &AreaStat::bytes_in};

}  // namespace

std::uint64_t Statistics::AddressKeys::Hash(const LinkAddress& a) const {
  const auto u = [](std::int32_t v) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v));
  };
  // Both halves of the address, each with a word of the key, multiplied;
  // then every bit mixed into the low ones, which the index takes for the
  // slot, and the high ones, its tag.
  const std::uint64_t h = MultiplyFold(((u(a.zone) << 32) | u(a.net)) ^ key_.words[0],
                                       ((u(a.node) << 32) | u(a.point)) ^ key_.words[1]);
  return MultiplyFold(h ^ key_.words[2], key_.words[3]);
}

Statistics::Statistics(AreasSortMode sort_mode, Order order)
    : sort_mode_(sort_mode), order_(order), areas_(sort_mode_) {}

LinkStat& Statistics::FindOrAddLink(const LinkAddress& address) {
  return FindOrAddLink(address, link_index_.keys().Hash(address));
}

LinkStat& Statistics::FindOrAddLink(const LinkAddress& address, std::uint64_t hash) {
  if (LinkStat* found = link_index_.Find(address, hash)) return *found;
  LinkStat* record = Place(links_, address);
  record->passes_masks = day_masks_ == nullptr || LinkPasses(*day_masks_, address);
  link_index_.Add(hash, record);
  return *record;
}

AreaStat& Statistics::FindOrAddArea(std::string_view name) {
  const NameHead head = NameHead::Of(name);
  return FindOrAddArea(head, area_hasher().Hash(head));
}

AreaStat& Statistics::AddArea(std::string_view name, std::uint64_t hash) {
  // Only an area that may be new to the statistics these go into takes its
  // place by the counters of others there: it begins a stretch.
  if (keep_line_sums_ && (lookout_ == nullptr || lookout_->MayBeNew(name))) {
    ++stretch_;
    stretch_begins_.push_back(static_cast<std::uint32_t>(areas_.Count()));
  }
  AreaStat* record;
  if (order_ == Order::kSorted && sort_mode_ == AreasSortMode::kName) {
    record = areas_.MakeAtEnd(name);
    areas_in_order_ = false;
  } else {
    record = Place(areas_, name);
  }
  record->passes_masks = day_masks_ == nullptr || AreaPasses(*day_masks_, name);
  record->arrival = static_cast<std::uint32_t>(areas_.Count() - 1);
  area_index_.Add(hash, record);
  if (keep_line_sums_) stretch_of_.push_back(stretch_);
  return *record;
}

void Statistics::MoveOn(AreaStat& area, std::uint32_t& stretch) {
  if (stretch >= text_stretch_) {
    std::int64_t& first = area.*kRecordCounters[counters_[0]];
    set_aside_.push_back({area.arrival, stretch, first});
    first = 0;
    if (counter_count_ > 1) {
      std::int64_t& second = area.*kRecordCounters[counters_[1]];
      second_set_aside_.push_back(second);
      second = 0;
    }
  }
  stretch = stretch_;
}

void Statistics::AddTablesOf(const TextCounts& later, RecordMap& map) {
  // Links stand in address order whenever they were added.
  for (const LinkStat* link : later.new_links) map.links.push_back(&FindOrAddLink(link->address()));
  for (std::size_t i = 0; i < later.links.size(); ++i) {
    LinkStat& sum = *map.links[i];
    AddTo(sum.bytes_in, later.links[i].bytes_in);
    AddTo(sum.bytes_out, later.links[i].bytes_out);
  }
  // So do areas in name order; and in a counter mode too when every area of
  // `later` is here already: none is added, only counted up. Records of
  // `later` come in arrival order: one not yet in `map` is found by its
  // name the first time.
  const int count = static_cast<int>(later.areas.size());
  // The records listed before these texts' are in `map` already.
  const std::size_t first_new = later.areas.size() - later.new_areas.size();
  const auto sum_of = [&](std::size_t i) -> AreaStat& {
    if (i == map.areas.size()) {
      map.areas.push_back(&FindOrAddArea(later.new_areas[i - first_new]->name));
    }
    return *map.areas[i];
  };
  const auto known = [&](int i) {
    const NameHead head = later.new_areas[static_cast<std::size_t>(i) - first_new]->head();
    return area_index_.Find(head, area_hasher().Hash(head)) != nullptr;
  };
  int last_new = -1;  // The last area of `later` that is new here.
  if (sort_mode_ != AreasSortMode::kName) {
    for (int i = count - 1; i >= static_cast<int>(map.areas.size()) && last_new < 0; --i) {
      if (!known(i)) last_new = i;
    }
  }
  std::uint32_t counters[2] = {0, 0};
  const int n = OrderCounters(sort_mode_, counters);
  const std::vector<StretchSum>& aside = later.set_aside;
  const std::size_t aside_count = aside.size();
  // Adds the sums of one stretch: set aside (below aside_count) or in the
  // record of the area (aside_count on).
  const auto add = [&](std::size_t sum) {
    if (sum < aside_count) {
      AreaStat& record = *map.areas[aside[sum].area];
      AddTo(record.*kRecordCounters[counters[0]], aside[sum].sum);
      if (n > 1) AddTo(record.*kRecordCounters[counters[1]], later.second_set_aside[sum]);
    } else {
      const std::size_t a = sum - aside_count;
      const TextCounts::AreaSums& area = later.areas[a];
      for (int k = 0; k < n; ++k) {
        AddTo((*map.areas[a]).*kRecordCounters[counters[k]], area.counters[counters[k]]);
      }
    }
  };
  const auto make_up_to = [&](std::size_t arrival) {
    while (map.areas.size() < arrival) sum_of(map.areas.size());
  };
  bool counted = false;  // Whether the counters the order reads are added.
  if (last_new >= 0 && n > 0) {
    // A new area takes its place by the counters of the others at the moment
    // it comes: the sums of the stretches before it bring them there. The
    // records hold those of the stretch each area was last touched in. The
    // sums go in stretch order (a counting sort), each stretch's in any.
    const std::uint32_t text = later.text_stretch;
    const std::size_t stretches = later.stretch - text + 1;
    const auto touched = [&](int a) {
      return later.stretch_of[static_cast<std::size_t>(a)] >= text;
    };
    std::vector<std::uint32_t> first(stretches + 1, 0);
    for (const StretchSum& sum : aside) ++first[sum.stretch - text + 1];
    for (int a = 0; a < count; ++a) {
      if (touched(a)) ++first[later.stretch_of[static_cast<std::size_t>(a)] - text + 1];
    }
    for (std::size_t t = 1; t <= stretches; ++t) first[t] += first[t - 1];
    std::vector<std::uint32_t> in_order(first[stretches]);
    for (std::size_t i = 0; i < aside_count; ++i) {
      in_order[first[aside[i].stretch - text]++] = static_cast<std::uint32_t>(i);
    }
    for (int a = 0; a < count; ++a) {
      if (!touched(a)) continue;
      in_order[first[later.stretch_of[static_cast<std::size_t>(a)] - text]++] =
          static_cast<std::uint32_t>(aside_count + static_cast<std::size_t>(a));
    }
    // first[t] is now where the sums of stretch t + 1 begin.
    std::size_t j = 0;
    for (std::size_t t = 0; t < later.stretch_begins.size(); ++t) {
      const std::uint32_t begins = later.stretch_begins[t];
      if (begins > static_cast<std::uint32_t>(last_new)) break;
      // The areas that came before it are here by now (none of them new
      // but those that began stretches, made in their turn).
      make_up_to(begins);
      for (; j < first[t]; ++j) add(in_order[j]);
      sum_of(begins);
    }
    make_up_to(static_cast<std::size_t>(count));
    for (; j < in_order.size(); ++j) add(in_order[j]);
    counted = true;
  } else {
    make_up_to(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < aside_count; ++i) add(i);
  }
  bool from_sums[3] = {false, false, false};
  if (counted) {
    for (int k = 0; k < n; ++k) from_sums[counters[k]] = true;
  }
  for (int a = 0; a < count; ++a) {
    const std::int64_t* area = later.areas[static_cast<std::size_t>(a)].counters;
    AreaStat& sum = *map.areas[static_cast<std::size_t>(a)];
    if (!from_sums[0]) AddTo(sum.msgs_in, area[0]);
    if (!from_sums[1]) AddTo(sum.msgs_out, area[1]);
    if (!from_sums[2]) AddTo(sum.bytes_in, area[2]);
    AddTo(sum.dupes, area[3]);
    AddTo(sum.bad, area[4]);
  }
}

void Statistics::TakeCounts(TextCounts& counts) {
  counts.totals = totals_;
  totals_ = Totals();
  counts.days.Clear();
  counts.days.Swap(days_);
  counts.links.resize(static_cast<std::size_t>(links_.Count()));
  std::size_t i = 0;
  links_.ForEach([&](LinkStat& record) {
    counts.links[i++] = {record.bytes_in, record.bytes_out};
    record.bytes_in = 0;
    record.bytes_out = 0;
  });
  counts.areas.resize(static_cast<std::size_t>(areas_.Count()));
  i = 0;
  areas_.ForEach([&](AreaStat& record) {
    counts.areas[i++] = {
        {record.msgs_in, record.msgs_out, record.bytes_in, record.dupes, record.bad}};
    record.msgs_in = 0;
    record.msgs_out = 0;
    record.bytes_in = 0;
    record.dupes = 0;
    record.bad = 0;
  });
  counts.new_links.clear();
  for (; links_taken_ < links_.Count(); ++links_taken_) {
    counts.new_links.push_back(&links_.At(links_taken_));
  }
  counts.new_areas.clear();
  for (; areas_taken_ < areas_.Count(); ++areas_taken_) {
    counts.new_areas.push_back(&areas_.At(areas_taken_));
  }
  counts.set_aside.swap(set_aside_);
  set_aside_.clear();
  counts.second_set_aside.swap(second_set_aside_);
  second_set_aside_.clear();
  counts.stretch_begins.swap(stretch_begins_);
  stretch_begins_.clear();
  counts.stretch_of = stretch_of_;
  counts.text_stretch = text_stretch_;
  counts.stretch = stretch_;
  text_stretch_ = ++stretch_;
}

void Statistics::KeepAreaLineSums(const AreaLookout* lookout) {
  lookout_ = lookout;
  counter_count_ = OrderCounters(sort_mode_, counters_);
  keep_line_sums_ = counter_count_ > 0;  // An order by name needs none.
  stretch_of_.assign(static_cast<std::size_t>(areas_.Count()), 0);
}

}  // namespace tolvex
