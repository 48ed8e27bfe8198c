#include "stats/statistics.h"

#include <memory>

#include "filters/masks.h"

namespace tolvex {
namespace {

// Of messages in (0), messages out (1) and bytes in (2), those the areas' order reads in `mode`,
// put in `counters`; gives how many.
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

// The counters OrderCounters numbers, in a record.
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
  LinkStat* record = Place(links_, std::make_unique<LinkStat>(address));
  record->passes_masks = day_masks_ == nullptr || LinkPasses(*day_masks_, address);
  link_index_.Add(hash, record);
  return *record;
}

AreaStat& Statistics::FindOrAddArea(std::string_view name) {
  const NameHead head = NameHead::Of(name);
  return FindOrAddArea(head, area_hasher().Hash(head));
}

AreaStat& Statistics::AddArea(std::string_view name, std::uint64_t hash) {
  if (keep_line_sums_) EndStretch();
  AreaStat* record;
  if (order_ == Order::kSorted && sort_mode_ == AreasSortMode::kName) {
    record = areas_.AdoptAtEnd(std::make_unique<AreaStat>(name));
    areas_in_order_ = false;
  } else {
    record = Place(areas_, std::make_unique<AreaStat>(name));
  }
  record->passes_masks = day_masks_ == nullptr || AreaPasses(*day_masks_, name);
  record->arrival = static_cast<std::uint32_t>(areas_.Count() - 1);
  area_index_.Add(hash, record);
  if (keep_line_sums_) {
    // A new area comes first in its stretch, lines or not.
    touched_in_.push_back(0);
    Touch(*record);
  }
  return *record;
}

void Statistics::AddTablesOf(const Statistics& later, RecordMap& map) {
  // Links stand in address order whenever they were added.
  for (int i = 0; i < later.links_.Count(); ++i) {
    const LinkStat& link = later.links_.At(i);
    if (static_cast<std::size_t>(i) == map.links.size()) {
      map.links.push_back(&FindOrAddLink(link.address()));
    }
    LinkStat& sum = *map.links[static_cast<std::size_t>(i)];
    AddTo(sum.bytes_in, link.bytes_in);
    AddTo(sum.bytes_out, link.bytes_out);
  }
  // So do areas in name order; and in a counter mode too when every area of
  // `later` is here already: none is added, only counted up. Records of
  // `later` come in arrival order: one not yet in `map` is found by its
  // name the first time.
  const int count = later.areas_.Count();
  const auto sum_of = [&](std::size_t i) -> AreaStat& {
    if (i == map.areas.size()) {
      map.areas.push_back(&FindOrAddArea(later.areas_.At(static_cast<int>(i)).name));
    }
    return *map.areas[i];
  };
  const auto known = [&](int i) {
    const NameHead head = later.areas_.At(i).head();
    return area_index_.Find(head, area_hasher().Hash(head)) != nullptr;
  };
  int last_new = -1;  // The last area of `later` that is new here.
  if (sort_mode_ != AreasSortMode::kName) {
    for (int i = count - 1; i >= static_cast<int>(map.areas.size()) && last_new < 0; --i) {
      if (!known(i)) last_new = i;
    }
  }
  // A new area takes its place by the counters of the others at the moment
  // it comes: the line sums bring them there, stretch by stretch, in their
  // order. Areas come in arrival order, the last new one at the first sum
  // of its own; the sums after it, and the records, come as sums.
  std::uint32_t counters[2] = {0, 0};
  OrderCounters(sort_mode_, counters);
  const std::vector<AreaLineSum>& sums = later.line_sums_;
  const auto add = [&](AreaStat& sum, const AreaLineSum& line_sum) {
    AddTo(sum.*kRecordCounters[counters[line_sum.counter]], line_sum.sum);
  };
  std::size_t i = 0;
  if (last_new >= 0) {
    const auto last = static_cast<std::uint32_t>(last_new);
    for (; i < sums.size() && sums[i].area < last; ++i) add(sum_of(sums[i].area), sums[i]);
  }
  // The areas not met yet come now, before any later count is added.
  for (int a = static_cast<int>(map.areas.size()); a < count; ++a) {
    sum_of(static_cast<std::size_t>(a));
  }
  for (; i < sums.size(); ++i) add(*map.areas[sums[i].area], sums[i]);
  for (int a = 0; a < count; ++a) {
    const AreaStat& area = later.areas_.At(a);
    AreaStat& sum = *map.areas[static_cast<std::size_t>(a)];
    AddTo(sum.msgs_in, area.msgs_in);
    AddTo(sum.msgs_out, area.msgs_out);
    AddTo(sum.bytes_in, area.bytes_in);
    AddTo(sum.dupes, area.dupes);
    AddTo(sum.bad, area.bad);
  }
}

void Statistics::ClearCounts() {
  totals_ = Totals();
  days_.Clear();
  links_.ForEach([](LinkStat& link) {
    link.bytes_in = 0;
    link.bytes_out = 0;
  });
  areas_.ForEach([](AreaStat& area) {
    area.bytes_in = 0;
    area.msgs_in = 0;
    area.msgs_out = 0;
    area.dupes = 0;
    area.bad = 0;
  });
  line_sums_.clear();
  touched_.clear();
  ++stretch_;
}

void Statistics::KeepAreaLineSums() {
  keep_line_sums_ = true;
  counter_count_ = OrderCounters(sort_mode_, counters_);
  touched_in_.assign(static_cast<std::size_t>(areas_.Count()), 0);
}

void Statistics::EndStretch() {
  // One sum a touched area and counter: written in place, with the
  // counter's member read once.
  const std::size_t begin = line_sums_.size();
  line_sums_.resize(begin + touched_.size() * static_cast<std::size_t>(counter_count_));
  AreaLineSum* out = line_sums_.data() + begin;
  for (int k = 0; k < counter_count_; ++k) {
    std::int64_t AreaStat::*const counter = kRecordCounters[counters_[k]];
    AreaLineSum* sum = out + k;
    for (const std::uint32_t touched : touched_) {
      std::int64_t& value = areas_.At(static_cast<int>(touched)).*counter;
      *sum = {touched, static_cast<std::uint32_t>(k), value};
      value = 0;
      sum += counter_count_;
    }
  }
  touched_.clear();
  ++stretch_;
}

}  // namespace tolvex
