#include "stats/statistics.h"

#include <memory>

#include "filters/masks.h"

namespace tolvex {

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
  bool all_known = true;
  if (sort_mode_ != AreasSortMode::kName) {
    for (int i = static_cast<int>(map.areas.size()); i < count && all_known; ++i) {
      all_known = known(i);
    }
  }
  if (!all_known) {
    // A new area takes its place by the counters of the others at the moment
    // it comes, and only the counters an order reads tell it: those are
    // added up again, line by line, in their order; the others as sums.
    for (const AreaLine& line : later.area_lines_) {
      AreaStat& sum = sum_of(line.area);
      AddTo(sum.msgs_in, line.msgs_in);
      AddTo(sum.msgs_out, line.msgs_out);
      AddTo(sum.bytes_in, line.bytes_in);
    }
  }
  for (int i = 0; i < count; ++i) {
    const AreaStat& area = later.areas_.At(i);
    AreaStat& sum = sum_of(static_cast<std::size_t>(i));
    if (all_known) {
      AddTo(sum.msgs_in, area.msgs_in);
      AddTo(sum.msgs_out, area.msgs_out);
      AddTo(sum.bytes_in, area.bytes_in);
    }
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
  area_lines_.clear();
}

}  // namespace tolvex
