#include "stats/statistics.h"

#include <memory>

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
  auto made = std::make_unique<LinkStat>(address);
  LinkStat* record =
      order_ == Order::kSorted ? links_.Adopt(std::move(made)) : links_.AdoptAtEnd(std::move(made));
  link_index_.Add(hash, record);
  return *record;
}

AreaStat& Statistics::FindOrAddArea(std::string_view name) {
  return FindOrAddArea(name, area_index_.Hash(name));
}

AreaStat& Statistics::AddArea(std::string_view name, std::uint64_t hash) {
  auto made = std::make_unique<AreaStat>(name);
  AreaStat* record =
      order_ == Order::kSorted ? areas_.Adopt(std::move(made)) : areas_.AdoptAtEnd(std::move(made));
  area_index_.Add(hash, record);
  return *record;
}

void Statistics::AddTablesOf(const Statistics& later) {
  // Links stand in address order whenever they were added.
  later.links_.ForEach([&](const LinkStat& link) {
    LinkStat& sum = FindOrAddLink(link.address());
    AddTo(sum.bytes_in, link.bytes_in);
    AddTo(sum.bytes_out, link.bytes_out);
  });
  // So do areas in name order; and in a counter mode too when every area of
  // `later` is here already: none is added, only counted up.
  bool all_known = true;
  if (sort_mode_ != AreasSortMode::kName) {
    later.areas_.ForEach([&](const AreaStat& area) {
      if (all_known && area_index_.Find(area.name, area_index_.Hash(area.name)) == nullptr) {
        all_known = false;
      }
    });
  }
  if (all_known) {
    later.areas_.ForEach([&](const AreaStat& area) {
      AreaStat& sum = FindOrAddArea(area.name);
      AddTo(sum.msgs_in, area.msgs_in);
      AddTo(sum.msgs_out, area.msgs_out);
      AddTo(sum.dupes, area.dupes);
      AddTo(sum.bad, area.bad);
      AddTo(sum.bytes_in, area.bytes_in);
    });
    return;
  }
  // A new area takes its place by the counters of the others at the moment
  // it comes: the lines are added up again, one by one, in their order.
  for (const AreaLine& line : later.area_lines_) {
    AreaStat& area = FindOrAddArea(line.area->name);
    Count(area, line.msgs_in, line.msgs_out, line.dupes, line.bad, line.bytes_in);
  }
}

}  // namespace tolvex
