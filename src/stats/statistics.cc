#include "stats/statistics.h"

#include <memory>

namespace tolvex {

std::size_t Statistics::AddressHash::operator()(const LinkAddress& a) const {
  const auto u = [](std::int32_t v) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v));
  };
  const std::uint64_t h1 = (u(a.zone) << 32) | u(a.net);
  const std::uint64_t h2 = (u(a.node) << 32) | u(a.point);
  return std::hash<std::uint64_t>{}(h1 * 0x9E3779B97F4A7C15ull ^ h2);
}

Statistics::Statistics(AreasSortMode sort_mode) : sort_mode_(sort_mode), areas_(sort_mode_) {}

LinkStat& Statistics::FindOrAddLink(const LinkAddress& address) {
  if (auto it = link_index_.find(address); it != link_index_.end()) return *it->second;
  LinkStat* record = links_.Adopt(std::make_unique<LinkStat>(address));
  link_index_.emplace(address, record);
  return *record;
}

AreaStat& Statistics::FindOrAddArea(std::string_view name) {
  return FindOrAddArea(name, NameIndex<AreaStat>::Hash(name));
}

AreaStat& Statistics::FindOrAddArea(std::string_view name, std::uint64_t hash) {
  if (AreaStat* found = area_index_.Find(name, hash)) return *found;
  AreaStat* record = areas_.Adopt(std::make_unique<AreaStat>(name));
  area_index_.Add(hash, record);
  return *record;
}

}  // namespace tolvex
